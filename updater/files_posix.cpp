#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/files.h"

namespace ostrival {
namespace {

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Gives the owner full rights on a folder so it can be listed and emptied.
void makeRemovable(int folderFd, const char* name, mode_t mode) {
  const mode_t needed = S_IRWXU;
  if ((mode & needed) != needed) fchmodat(folderFd, name, (mode & 07777) | needed, AT_SYMLINK_NOFOLLOW);
}

bool removeEntryAt(int folderFd, const char* name);

// The names in an open listing, without "." and "..".
std::vector<std::string> namesIn(DIR* folder) {
  std::vector<std::string> names;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// Empties the folder open as fd; every entry is tried even after one failed.
bool removeFolderContents(int fd) {
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return false;
  }
  int listingFd = dirfd(folder);
  bool allRemoved = true;
  for (const std::string& name : namesIn(folder))
    if (!removeEntryAt(listingFd, name.c_str())) allRemoved = false;
  closedir(folder);
  return allRemoved;
}

bool removeEntryAt(int folderFd, const char* name) {
  struct stat info {};
  if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) {
    // A file's own read-only mode does not keep it here; its folder was opened up already.
    return unlinkat(folderFd, name, 0) == 0 || errno == ENOENT;
  }
  makeRemovable(folderFd, name, info.st_mode);
  // O_NOFOLLOW: had the folder been swapped for a link meanwhile, it is not entered.
  int fd = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool contentsRemoved = fd >= 0 && removeFolderContents(fd);
  bool removed = unlinkat(folderFd, name, AT_REMOVEDIR) == 0;
  return contentsRemoved && removed;
}

}  // namespace

MoveFailure moveEntry(const std::string& from, const std::string& to, int* error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    // Write-through: the rename is on disk before anyone relies on it.
    syncFolder(parentOf(to));
    syncFolder(parentOf(from));
    return MoveFailure::none;
  }
  int failure = errno;
  if (error != nullptr) *error = failure;
  bool busy = failure == EACCES || failure == EPERM || failure == EBUSY || failure == ETXTBSY;
  return busy ? MoveFailure::retry : MoveFailure::stop;
}

bool entryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

std::optional<std::vector<std::string>> listFolder(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return std::nullopt;
  std::vector<std::string> names = namesIn(folder);
  closedir(folder);
  return names;
}

bool removeTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  return removeEntryAt(AT_FDCWD, path.c_str());
}

}  // namespace ostrival
