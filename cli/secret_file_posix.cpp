/*
 * Asks stat for the file's mode, following symbolic links, and turns a failed call or a too open
 * mode into false with its reason.
 */
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "cli/secret_file.h"

namespace ferrolan_cli {

bool privateToOwner(const std::string& path, std::string* reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    *reason = std::generic_category().message(errno);
    return false;
  }
  const unsigned mode = static_cast<unsigned>(status.st_mode) & 0777u;
  // 0600 leaves 0 and passes; 0640 leaves 040 and is refused.
  if ((mode & 077u) == 0) return true;
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode);
  *reason = std::string("others may read it (mode ") + octal + "); make it private with \"chmod 600 " + path + "\"";
  return false;
}

}  // namespace ferrolan_cli
