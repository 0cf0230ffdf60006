/*
 * Tests paths by trying the real thing: whyNotSendable() looks at the path and opens it,
 * folderTakesFiles() makes the folder and a probe file in it. errno is turned into words before
 * another system call can change it.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/path_checks.h"

namespace ferrolan_cli {
namespace {

std::string systemWord(int number) { return std::generic_category().message(number); }

}  // namespace

std::string whyNotSendable(const std::string& path) {
  struct stat status {};
  // Links are followed: a chosen link is sent as what it points at.
  if (::stat(path.c_str(), &status) != 0) return systemWord(errno);
  int flags = O_RDONLY | O_CLOEXEC;
  if (S_ISDIR(status.st_mode)) {
    flags |= O_DIRECTORY;
  } else if (S_ISREG(status.st_mode)) {
    // If a pipe takes the file's place after stat(), a plain open would wait for a writer; this
    // flag makes it return.
    flags |= O_NONBLOCK;
  } else {
    return "not a file or folder";
  }
  int descriptor = ::open(path.c_str(), flags);
  if (descriptor < 0) return systemWord(errno);
  ::close(descriptor);
  return std::string();
}

bool folderTakesFiles(const std::string& path, std::string* reason) {
  std::error_code failure;
  // A failure here does not end the check: stat() below decides, and this error serves only as its
  // reason.
  std::filesystem::create_directories(path, failure);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    *reason = failure ? failure.message() : systemWord(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *reason = "not a folder";
    return false;
  }
  // Permissions alone do not tell (a read-only mount, an administrator); a file does.
  std::string probe = path + "/.ferrolan-cli-probe-XXXXXX";
  // mkostemp() writes the chosen name over the X's, so unlink() below gets the real one.
  int descriptor = ::mkostemp(probe.data(), O_CLOEXEC);
  if (descriptor < 0) {
    *reason = systemWord(errno);
    return false;
  }
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace ferrolan_cli
