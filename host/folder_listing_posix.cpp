/*
 * Answers questions about folders and paths through POSIX calls, reporting failure as false or as
 * a fallback value. listFolder takes the entry type from the directory record and asks the file
 * system again only for links and unknown types.
 */
#include "host/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace ferrolan_term {

bool listFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    *error = std::strerror(errno);
    return false;
  }
  // Once fdopendir succeeds, closedir also closes the descriptor; only when it fails is the
  // explicit close below needed.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(descriptor), ::closedir);
  if (!dir) {
    *error = std::strerror(errno);
    ::close(descriptor);
    return false;
  }
  while (entries->size() < kMostFolderEntries) {
    // readdir returns null at the end and on an error alike, so errno must be zero before each
    // call to tell them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        *error = std::strerror(errno);
        return false;
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    // With flags 0 fstatat follows a link; one that leads nowhere fails and is listed as not a
    // folder.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      isFolder = ::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    entries->push_back({name, isFolder});
  }
  return true;
}

bool pathExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::string workingFolder() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

}  // namespace ferrolan_term
