// Small-file reading and the replacing write on POSIX files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/small_files.h"

namespace base {
namespace {

class FileHandle {
 public:
  explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return descriptor_; }
  // Marks the descriptor closed whatever ::close says, so the destructor after an explicit call
  // does nothing and cannot close a number the system has since given to another file.
  bool close() {
    if (descriptor_ < 0) return true;
    int result = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0;
  }

 private:
  int descriptor_;
};

}  // namespace

bool readSmallFile(const std::filesystem::path& path, std::uint64_t limit, std::string* text) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer that
  // may never come, and fstat turns it away just below.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (static_cast<std::uint64_t>(status.st_size) > limit) return false;
  std::string content(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t got = ::read(file.get(), content.data() + done, content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  *text = std::move(content);
  return true;
}

bool writeReplacing(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path temporary = path;
  temporary += ".new";
  {
    // A file left at the temporary name by a crash is removed, and the new one is made
    // afresh (O_EXCL, which never follows a link): whatever lies at that name, a link
    // planted there among them, never has the text written through it.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return false;
    FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t wrote = ::write(file.get(), text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(file.get()) != 0 || !file.close()) return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) return false;
  // The rename itself is durable only once the folder is flushed.
  FileHandle folder(
      ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return true;
}

}  // namespace base
