// Where ferrolan-cli keeps its own state (the device identity): a folder per user,
// $XDG_DATA_HOME/ferrolan-cli or ~/.local/share/ferrolan-cli. The identity's private
// key itself lives in the per-user key store, not here.
#pragma once

#include <filesystem>

namespace ferrolan_cli {

// Empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path userDataFolder();

}  // namespace ferrolan_cli
