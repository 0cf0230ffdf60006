// Linux file names are compared exactly, byte for byte.
#include "updater/folder_processes.h"

namespace ostrival {

bool isInsideFolder(const std::string& path, const std::string& folder) {
  std::string prefix = folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace ostrival
