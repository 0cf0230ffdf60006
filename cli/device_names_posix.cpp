#include <cstdlib>
#include <string>

#include "base/home_folder.h"
#include "cli/device_names.h"

namespace ferrolan_cli {

std::filesystem::path deviceNamesFile() {
  // A relative XDG_CACHE_HOME is to be ignored, as the base directory rules say.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path folder;
  if (cache != nullptr && cache[0] == '/') {
    folder = cache;
  } else {
    const std::string home = base::homeFolder();
    if (home.empty()) return {};
    folder = std::filesystem::path(home) / ".cache";
  }
  return folder / "ferrolan" / "device-names";
}

}  // namespace ferrolan_cli
