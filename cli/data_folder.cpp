#include "cli/data_folder.h"

#include <system_error>

#include "engine/security/identity.h"
#include "engine/security/key_store.h"

namespace ferrolan_cli {

// Under the same data home as the key store, so the identity and its key are found
// together.
std::filesystem::path userDataFolder() {
  std::optional<std::filesystem::path> home = localsend::userDataHome();
  return home ? *home / "ferrolan-cli" : std::filesystem::path();
}

std::unique_ptr<localsend::TlsCredentials> loadDeviceCredentials(bool client, std::string* fingerprint,
                                                                 std::string* error) {
  std::filesystem::path dataFolder = userDataFolder();
  if (dataFolder.empty()) {
    *error = "no data folder: neither XDG_DATA_HOME nor a home folder is known";
    return nullptr;
  }
  std::error_code ignored;
  std::filesystem::create_directories(dataFolder, ignored);
  std::string reason;
  std::optional<localsend::Identity> identity = localsend::loadOrCreateIdentity(dataFolder, &reason);
  if (!identity) {
    *error = "no identity: " + reason;
    return nullptr;
  }
  auto credentials = localsend::acquireCredentials(*identity, client, &reason);
  if (!credentials) *error = "no TLS credentials: " + reason;
  *fingerprint = identity->fingerprint;
  return credentials;
}

}  // namespace ferrolan_cli
