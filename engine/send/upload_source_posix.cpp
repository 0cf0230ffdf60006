/*
 * Checks, measures and reads a file through one descriptor, so the size and the bytes belong to
 * the same file even if the path is replaced meanwhile; open must succeed before read.
 */
#include "engine/send/upload_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"

namespace localsend {

UploadSource::~UploadSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool UploadSource::open(const std::u16string& path, int* errorNumber) {
  // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open.
  fd_ = ::open(base::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    *errorNumber = errno;
    return false;
  }
  struct stat status {};
  // From here on a failure leaves fd_ set, and the destructor closes it.
  if (::fstat(fd_, &status) != 0) {
    *errorNumber = errno;
    return false;
  }
  // A folder can be opened read-only too, so it is turned away here along with FIFOs and devices.
  if (!S_ISREG(status.st_mode)) {
    *errorNumber = EINVAL;
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  size_ = static_cast<std::uint64_t>(status.st_size);
  return true;
}

std::int64_t UploadSource::read(void* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, capacity);
    // A signal that interrupts the read before any data came is no error: the read is simply
    // repeated.
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace localsend
