// Where ferrolan-cli keeps its own state (the device identity and the name it goes
// by): a folder per user, $XDG_DATA_HOME/ferrolan-cli or ~/.local/share/ferrolan-cli.
// The identity's private key itself lives in the per-user key store, not here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/security/device_credentials.h"

namespace ferrolan_cli {

// Empty when the user has no data home (see localsend::userDataHome).
std::filesystem::path userDataFolder();
// The same, or empty with the sentence that says why there is none.
std::filesystem::path userDataFolder(std::string* error);

// The name other devices see: the one given with --alias, else the one kept in the
// data folder (chosen on first use). A name that cannot be kept is still used, with
// a warning on standard error.
std::string aliasToUse(const std::string& given);

// This user's device identity (made on first use) and its TLS credentials; none with
// a printable reason.
std::optional<localsend::DeviceCredentials> loadDeviceCredentials(std::string* error);

}  // namespace ferrolan_cli
