// Where ferrolan-cli keeps its own state (the device identity): a folder per user,
// $XDG_DATA_HOME/ferrolan-cli or ~/.local/share/ferrolan-cli. The identity's private
// key itself lives in the per-user key store, not here.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/security/tls_channel.h"

namespace ferrolan_cli {

// Empty when the user has no data home (see localsend::userDataHome).
std::filesystem::path userDataFolder();

// This user's device identity (made on first use) and its TLS credentials, the
// client side for commands that make requests, the server side for receiving; none
// with a printable reason.
std::unique_ptr<localsend::TlsCredentials> loadDeviceCredentials(bool client, std::string* fingerprint,
                                                                 std::string* error);

}  // namespace ferrolan_cli
