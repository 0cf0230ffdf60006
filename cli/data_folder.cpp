#include "cli/data_folder.h"

#include <cstdlib>

namespace ferrolan_cli {

std::filesystem::path userDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::filesystem::path(dataHome) / "ferrolan-cli";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / "ferrolan-cli";
  }
  return {};
}

}  // namespace ferrolan_cli
