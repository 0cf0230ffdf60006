/*
 * Resolves the per-user folder, then gets the alias and the device credentials from it. An empty
 * path means no data home: loadDeviceCredentials stops on it, while aliasToUse hands it on to
 * keptAlias.
 */
#include "cli/data_folder.h"

#include <system_error>

#include "cli/commands.h"
#include "cli/default_alias.h"
#include "cli/system_words.h"
#include "engine/security/key_store.h"

namespace ferrolan_cli {

// Under the same data home as the key store, so the identity and its key are found
// together.
std::filesystem::path userDataFolder() {
  std::optional<std::filesystem::path> home = localsend::userDataHome();
  // Appending to an empty home would give a path relative to the working directory, so a missing
  // home stays an empty path.
  return home ? *home / "ferrolan-cli" : std::filesystem::path();
}

std::filesystem::path userDataFolder(std::string* error) {
  std::filesystem::path folder = userDataFolder();
  if (folder.empty()) *error = "no data folder: neither XDG_DATA_HOME nor a home folder is known";
  return folder;
}

std::string aliasToUse(const std::string& given) {
  if (!given.empty()) return given;
  std::string warning;
  std::string alias = keptAlias(userDataFolder(), &warning);
  if (!warning.empty()) warn("the name \"" + alias + "\" is used this time only: " + warning);
  return alias;
}

std::optional<localsend::DeviceCredentials> loadDeviceCredentials(std::string* error) {
  std::filesystem::path dataFolder = userDataFolder(error);
  if (dataFolder.empty()) return std::nullopt;
  std::error_code ignored;
  // The error code overload reports failure without throwing; the result is ignored because the
  // load below decides success.
  std::filesystem::create_directories(dataFolder, ignored);
  std::string reason;
  std::optional<localsend::DeviceCredentials> credentials = localsend::loadDeviceCredentials(dataFolder, &reason);
  if (!credentials)
    *error = "no identity or TLS credentials in " + dataFolder.string() + ": " + withSystemWords(reason);
  return credentials;
}

}  // namespace ferrolan_cli
