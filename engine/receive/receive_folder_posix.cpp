// Linux side of the folder operations: the XDG download folder, statvfs, and
// directory walks through open folder handles (no link is ever followed).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/receive/receive_folder.h"
#include "engine/receive/safe_names.h"
#include "engine/receive/store_file_system.h"
#include "base/home_folder.h"
#include "base/text.h"

namespace localsend {
namespace {

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs ("$HOME/..." or an absolute
// path); empty when the file or the line is missing.
std::string configuredDownloadFolder(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string config = configHome != nullptr && configHome[0] == '/' ? configHome : home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    line = base::trimSpace(line);
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
    if (line.rfind(kKey, 0) != 0) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) return home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
    return {};
  }
  return {};
}

int openFolderNoFollow(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the empty folders below the open folder, deepest first.
void removeEmptyBelow(int folder, int depth) {
  DIR* listing = ::fdopendir(folder);
  if (listing == nullptr) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (depth < 32) {
      int below = openFolderNoFollow(folder, name.c_str());
      if (below >= 0) removeEmptyBelow(below, depth + 1);
    }
    // Only an empty folder goes; one still holding files stays.
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(listing);
}

}  // namespace

std::u16string defaultReceiveFolder() {
  std::string home = base::homeFolder();
  if (home.empty()) return {};
  std::string configured = configuredDownloadFolder(home);
  return base::toWide(configured.empty() ? home + "/Downloads" : configured);
}

std::uint64_t freeSpace(const std::u16string& path) {
  struct statvfs info;
  if (::statvfs(base::toUtf8(path).c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void removeEmptyFolders(const std::u16string& path) {
  std::string native = base::toUtf8(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat info;
  if (native.empty() || ::lstat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  int folder = openFolderNoFollow(AT_FDCWD, native.c_str());
  if (folder < 0) return;
  removeEmptyBelow(folder, 1);
  ::rmdir(native.c_str());
}

unsigned sweepPartialFiles(const std::u16string& folder) {
  if (folder.empty()) return 0;
  int handle = ::open(base::toUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return 0;
  DIR* listing = ::fdopendir(handle);
  if (listing == nullptr) {
    ::close(handle);
    return 0;
  }
  unsigned deleted = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isPartialFileName(base::toWide(entry->d_name))) continue;
    // Opened without following a link and without waiting on a pipe; only a plain
    // file can be a partial file.
    int opened = ::openat(handle, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) continue;
    SystemHandle file(opened);
    struct stat info;
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (partialMarkOf(file) == PartialMark::unmarked) continue;  // someone else's file of that name
    if (::unlinkat(handle, entry->d_name, 0) == 0) ++deleted;
  }
  ::closedir(listing);
  return deleted;
}

}  // namespace localsend
