#include "host/start_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferrolan_term {

std::optional<PathFault> pathFault(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? PathFault::missing : PathFault::unreadable;
  }
  // A folder is sent by listing and entering it.
  const int wanted = S_ISDIR(status.st_mode) ? R_OK | X_OK : R_OK;
  if (::access(path.c_str(), wanted) != 0) return PathFault::unreadable;
  return std::nullopt;
}

}  // namespace ferrolan_term
