// Linux side of the folder walk: lstat for links, O_PATH opens for sizes, stat for
// times, statfs for network file systems, and directory streams opened with O_CLOEXEC.
#include "engine/send/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace localsend {
namespace {

// Magic numbers of the file systems that are reached over the network (linux/magic.h
// and the kernel's smb/cifs sources). FUSE counts as a whole: sshfs and its kind cannot
// be told apart from local FUSE file systems, and any of them may be slow to list.
constexpr unsigned long kNfsMagic = 0x6969;
constexpr unsigned long kSmbMagic = 0x517B;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
constexpr unsigned long kFuseMagic = 0x65735546;

ItemInfo infoFromStat(const struct stat& own, int dirFd, const char* name) {
  ItemInfo info;
  info.size = static_cast<std::uint64_t>(own.st_size);
  if (S_ISLNK(own.st_mode)) {
    info.link = true;
    struct stat target;
    const bool folder = fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    info.kind = folder ? ItemKind::folder : ItemKind::file;
  } else if (S_ISREG(own.st_mode)) {
    info.kind = ItemKind::file;
  } else if (S_ISDIR(own.st_mode)) {
    info.kind = ItemKind::folder;
  }
  return info;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::optional<ItemInfo> readItem(const std::u16string& path) {
  const std::string native = base::toUtf8(path);
  struct stat own;
  if (lstat(native.c_str(), &own) != 0) return std::nullopt;
  return infoFromStat(own, AT_FDCWD, native.c_str());
}

std::optional<std::uint64_t> sizeByOpening(const std::u16string& path) {
  const int fd = open(base::toUtf8(path).c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat target;
  const bool ok = fstat(fd, &target) == 0 && S_ISREG(target.st_mode);
  close(fd);
  if (!ok) return std::nullopt;
  return static_cast<std::uint64_t>(target.st_size);
}

bool opensForReading(const std::u16string& path) {
  const int fd = open(base::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

FileMetadata fileTimesOf(const std::u16string& path) {
  FileMetadata times;
  struct stat target;
  if (stat(base::toUtf8(path).c_str(), &target) != 0) return times;
  times.modified =
      FileTime{static_cast<std::int64_t>(target.st_mtim.tv_sec), static_cast<std::uint32_t>(target.st_mtim.tv_nsec)};
  times.accessed =
      FileTime{static_cast<std::int64_t>(target.st_atim.tv_sec), static_cast<std::uint32_t>(target.st_atim.tv_nsec)};
  return times;
}

bool onNetworkFileSystem(const std::u16string& path) {
  if (path.empty() || path[0] != u'/') return false;
  std::string native = base::toUtf8(path);
  struct statfs info;
  // A path that does not exist (yet) belongs to the file system of its nearest folder.
  while (statfs(native.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::string parent = parentOf(native);
    if (parent == native) return false;
    native = parent;
  }
  const auto type = static_cast<unsigned long>(info.f_type);
  return type == kNfsMagic || type == kSmbMagic || type == kCifsMagic || type == kSmb2Magic || type == kFuseMagic;
}

ListResult listFolder(const std::u16string& folder, const std::function<bool(const FolderEntry&)>& onEntry) {
  const int fd = open(base::toUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ListResult::unlistable;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return ListResult::unlistable;
  }
  ListResult result = ListResult::listed;
  while (const dirent* entry = readdir(stream)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    FolderEntry item;
    item.name = base::toWide(name);
    if (base::toUtf8(item.name) != name) continue;
    struct stat own;
    if (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    item.info = infoFromStat(own, fd, name);
    if (!onEntry(item)) {
      result = ListResult::stopped;
      break;
    }
  }
  closedir(stream);
  return result;
}

}  // namespace localsend
