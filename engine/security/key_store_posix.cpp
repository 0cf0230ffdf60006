/*
 * Keeps private keys as one file each in a folder below the user's data home. Opening the store
 * makes the folder if needed and refuses it unless it is a real directory, owned by the effective
 * user and closed to group and others. Saving, loading and removing then work inside that folder
 * and check the key's name before they build a path from it. A save goes through a temporary file,
 * a sync and a rename, so a reader finds the old key or the new one, not a part of either.
 */
#include "engine/security/key_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/home_folder.h"
#include "engine/security/status_text.h"

namespace localsend {

namespace {

constexpr std::size_t kLargestKeyFile = 64 * 1024;

// mkdir -p; folders made here are private to the user, existing ones stay as they are.
bool makeFolders(const std::filesystem::path& folder) {
  // Grows by one part per turn: for "/home/a" the calls are for "/", "/home" and "/home/a". EEXIST
  // is passed over whatever kind of entry exists, so the caller must still check the last one.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A write may take fewer bytes than it was given: if 1000 of 3000 are taken, the next turn offers
// the other 2000. A call interrupted by a signal is simply repeated.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A rename or unlink changes the folder, so the folder itself must be synced for the change to
// outlast a power loss. Failure is not reported, as the change has already been made.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::filesystem::path> userDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  const std::string home = base::homeFolder();
  if (home.empty()) return std::nullopt;
  return std::filesystem::path(home) / ".local" / "share";
}

std::optional<KeyStore> KeyStore::open(std::string* error) {
  auto home = userDataHome();
  if (!home) {
    if (error) *error = "no home folder for the key store";
    return std::nullopt;
  }
  std::filesystem::path folder = *home / "rendalo" / "keys";
  if (!makeFolders(folder)) {
    if (error) *error = statusText("mkdir", static_cast<unsigned long>(errno));
    return std::nullopt;
  }
  struct stat status {};
  // lstat does not follow links, so a symbolic link in the folder's place is refused whatever it
  // points to. The mask 077 picks the group and other bits: 0700 gives 0 and passes, 0750 gives
  // 050 and is refused.
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0) {
    if (error) *error = "the key store folder is not private: " + folder.string();
    return std::nullopt;
  }
  return KeyStore(folder);
}

bool KeyStore::validName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool KeyStore::save(std::string_view name, std::string_view pem, std::string* error) const {
  if (!validName(name)) {
    if (error) *error = "not a key name";
    return false;
  }
  std::filesystem::path target = folder_ / std::string(name);
  // Lies beside the target because a rename replaces a file in one step only within one file
  // system. A leftover of an interrupted save is unlinked first, since O_EXCL refuses an existing
  // file.
  std::filesystem::path temporary = folder_ / ("." + std::string(name) + ".tmp");
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = statusText("open", static_cast<unsigned long>(errno));
    return false;
  }
  // The mode is set outright: a umask may only have narrowed it, but be exact.
  bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, pem) && ::fsync(fd) == 0;
  // Taken before close, which may change errno. A close error replaces it only when all before it
  // succeeded, so the first failure is the one reported.
  int writeError = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    writeError = errno;
  }
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    if (written) writeError = errno;
    ::unlink(temporary.c_str());
    if (error) *error = statusText(written ? "rename" : "write", static_cast<unsigned long>(writeError));
    return false;
  }
  syncFolder(folder_);
  return true;
}

std::optional<std::string> KeyStore::load(std::string_view name) const {
  if (!validName(name)) return std::nullopt;
  std::filesystem::path file = folder_ / std::string(name);
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> pem;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      static_cast<std::size_t>(status.st_size) <= kLargestKeyFile) {
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    // A file that ends or fails before the size fstat gave leaves filled short, and the caller
    // gets nothing rather than part of a key.
    if (filled == bytes.size()) pem = std::move(bytes);
  }
  ::close(fd);
  return pem;
}

bool KeyStore::remove(std::string_view name) const {
  if (!validName(name)) return false;
  bool removed = ::unlink((folder_ / std::string(name)).c_str()) == 0;
  if (removed) syncFolder(folder_);
  return removed;
}

}  // namespace localsend
