// Linux side of the store's file-system calls: openat-style walks below the receive
// folder with O_NOFOLLOW, O_CREAT|O_EXCL for new files, renameat2(RENAME_NOREPLACE),
// the extended attribute user.xdg.origin.url as the origin mark, user.ferrolan.partial
// as the partial-file mark, and futimens for the sender's file times.
#include "engine/receive/store_file_system.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/receive/safe_names.h"
#include "base/text.h"

namespace localsend {
namespace {

std::string nativePath(const std::u16string& path) { return base::toUtf8(path); }

int fd(const SystemHandle& handle) { return static_cast<int>(handle.native()); }

constexpr const char* kPartialMark = "user.ferrolan.partial";

// Opens name relative to the folder at; O_DIRECTORY makes anything but a folder fail. *error is
// written on failure only.
std::optional<SystemHandle> openFolderAt(int at, const std::string& name, int flags, int* error) {
  int opened;
  do {
    opened = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    *error = errno;
    return std::nullopt;
  }
  return SystemHandle(opened);
}

}  // namespace

SystemHandle& SystemHandle::operator=(SystemHandle&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed first, or its descriptor would leak; the self test keeps
    // this from closing the very handle being moved.
    close();
    native_ = other.release();
  }
  return *this;
}

void SystemHandle::close() {
  // release() sets native_ to kNone before the close, so a second call or the destructor does
  // nothing. By then the same descriptor number could belong to another file.
  if (native_ != kNone) ::close(static_cast<int>(release()));
}

bool nameTaken(int error) { return error == EEXIST; }

bool lacksOriginMarks(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

bool pathExists(const std::u16string& path) {
  struct stat info;
  return ::lstat(nativePath(path).c_str(), &info) == 0;
}

PathKind pathKind(const std::u16string& path) {
  struct stat info;
  if (::stat(nativePath(path).c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other;
  }
  // A link whose target is gone gives ENOENT as well, since stat follows links, and so counts as
  // missing.
  return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::unreadable;
}

int makeFolders(const std::u16string& path) {
  std::string native = nativePath(path);
  if (native.empty()) return ENOENT;
  // Starting at index 1 skips the leading slash of an absolute path: "/a/b" makes "/a", then
  // "/a/b". At npos substr takes the whole path, and the loop ends after that part.
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    std::string part = native.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  // EEXIST may have come from a plain file, so the whole path is looked at once more; a link to a
  // folder passes, as stat follows it.
  struct stat info;
  if (::stat(native.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::optional<SystemHandle> openFolderBelow(const std::u16string& root, const std::u16string& relative, int* error) {
  if (int made = makeFolders(root); made != 0) {
    *error = made;
    return std::nullopt;
  }
  std::optional<SystemHandle> folder = openFolderAt(AT_FDCWD, nativePath(root), 0, error);
  std::string rest = nativePath(relative);
  std::size_t start = 0;
  // Each turn goes one folder down: for "a/b", a is made and opened below root, then b below a.
  // The new folder is opened before the assignment closes its parent's handle. A failed open
  // empties folder, which ends the loop with *error set.
  while (folder && start < rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::string name = rest.substr(start, slash - start);
    start = slash + 1;
    // A leading or doubled slash gives an empty name, and ".." would climb out of root, so these
    // are refused. One slash at the very end passes, because start then equals the size of rest.
    if (name.empty() || name == "." || name == "..") {
      *error = EINVAL;
      return std::nullopt;
    }
    // EEXIST goes on whatever holds the name; the open that follows fails for a file or a link.
    if (::mkdirat(fd(*folder), name.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = errno;
      return std::nullopt;
    }
    // O_NOFOLLOW: a link in the receive folder fails here instead of being entered.
    folder = openFolderAt(fd(*folder), name, O_NOFOLLOW, error);
  }
  return folder;
}

std::optional<SystemHandle> createNewFile(const SystemHandle& folder, const std::u16string& name, int* error) {
  int opened;
  do {
    // O_EXCL makes the test for the name and the making of the file one step, so two callers
    // cannot both get the same name.
    opened = ::openat(fd(folder), nativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    *error = errno;
    return std::nullopt;
  }
  ::posix_fadvise(opened, 0, 0, POSIX_FADV_SEQUENTIAL);
  return SystemHandle(opened);
}

std::size_t writeSome(const SystemHandle& file, std::string_view bytes, int* error) {
  ssize_t done;
  do {
    done = ::write(fd(file), bytes.data(), bytes.size());
  } while (done < 0 && errno == EINTR);
  // A count of 0 sets no errno, so it is reported as EIO; otherwise a caller looping until
  // everything is written could spin. Empty bytes therefore come back as a failure too.
  if (done <= 0) {
    *error = done < 0 ? errno : EIO;
    return 0;
  }
  return static_cast<std::size_t>(done);
}

int markOrigin(const SystemHandle& file, std::string_view origin) {
  if (::fsetxattr(fd(file), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0) return errno;
  return 0;
}

int markPartial(const SystemHandle& file) {
  if (::fsetxattr(fd(file), kPartialMark, "1", 1, 0) != 0) return errno;
  return 0;
}

int unmarkPartial(const SystemHandle& file) {
  // ENODATA means the mark was not there, and the unsupported errors mean that none can be; either
  // way nothing is left to take off.
  if (::fremovexattr(fd(file), kPartialMark) != 0 && errno != ENODATA && !lacksOriginMarks(errno)) return errno;
  return 0;
}

int unmarkPartialAt(const SystemHandle& folder, const std::u16string& name) {
  // A read-only descriptor is enough, since removing an attribute is checked against the file's
  // permissions and not its open mode. O_NOFOLLOW makes a link at name fail.
  const int file = ::openat(fd(folder), base::toUtf8(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return errno;
  int error = 0;
  // errno is copied here because the close below may change it.
  if (::fremovexattr(file, kPartialMark) != 0 && errno != ENODATA && !lacksOriginMarks(errno)) error = errno;
  ::close(file);
  return error;
}

PartialMark partialMarkOf(const SystemHandle& file) {
  // Asked for its size only: whatever the value, the mark is there.
  if (::fgetxattr(fd(file), kPartialMark, nullptr, 0) >= 0) return PartialMark::marked;
  // Any other error, ENODATA among them, reads as unmarked, so marked is given only when the
  // attribute was found.
  return lacksOriginMarks(errno) ? PartialMark::notKept : PartialMark::unmarked;
}

int setFileTimes(const SystemHandle& file, const FileMetadata& times) {
  timespec set[2];
  for (int i = 0; i < 2; ++i) {
    // futimens expects the access time first and the modification time second, hence index 0 for
    // accessed.
    const std::optional<FileTime>& time = i == 0 ? times.accessed : times.modified;
    if (time) {
      set[i].tv_sec = static_cast<time_t>(time->seconds);
      set[i].tv_nsec = static_cast<long>(time->nanoseconds);
    } else {
      set[i].tv_sec = 0;
      // UTIME_OMIT leaves that one time untouched, and tv_sec is then ignored.
      set[i].tv_nsec = UTIME_OMIT;
    }
  }
  if (::futimens(fd(file), set) != 0) return errno;
  return 0;
}

std::string volumeOf(const SystemHandle& file) {
  struct stat info;
  // Files whose fstat fails all share the key "unknown", so they count as one volume.
  if (::fstat(fd(file), &info) != 0) return "unknown";
  return std::to_string(static_cast<unsigned long long>(info.st_dev));
}

int renameNoReplace(const SystemHandle& fromFolder, const std::u16string& fromName, const SystemHandle& toFolder,
                    const std::u16string& toName) {
  std::string from = nativePath(fromName);
  std::string to = nativePath(toName);
  if (::renameat2(fd(fromFolder), from.c_str(), fd(toFolder), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS can mean that the file system or the kernel lacks the flag, so the link is
  // tried instead. Other errors go straight back. A taken name gives EEXIST from either call, so
  // nameTaken recognises both.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link never replaces either.
  if (::linkat(fd(fromFolder), from.c_str(), fd(toFolder), to.c_str(), 0) != 0) return errno;
  ::unlinkat(fd(fromFolder), from.c_str(), 0);
  return 0;
}

int removeFile(const SystemHandle& folder, const std::u16string& name) {
  // With flags 0 a folder is refused, and a symbolic link is removed itself, not its target.
  if (::unlinkat(fd(folder), nativePath(name).c_str(), 0) != 0) return errno;
  return 0;
}

}  // namespace localsend
