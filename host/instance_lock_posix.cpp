/*
 * Keeps a non-blocking flock on a file for as long as descriptor_ stays open. take first gives up
 * a lock this object already has, then opens, locks and only then writes the process id, which a
 * refused process reads from the same file.
 */
#include "host/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ferrolan_term {
namespace {

// Gives 0 for an empty file or text that is not a positive number. Reading one byte less than the
// buffer leaves strtol its terminating zero.
long readHolder(int descriptor) {
  char text[32] = {};
  const ssize_t got = ::pread(descriptor, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

}  // namespace

LockOutcome InstanceLock::take(const std::string& folder, long* holder, std::string* error) {
  release();
  *holder = 0;
  const std::string file = folder + "/" + kFileName;
  // Close-on-exec: the plug-in and the programs started for effects must not keep the
  // lock alive after this process has ended.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    *error = "cannot open " + file + ": " + std::strerror(errno);
    return LockOutcome::failed;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Saved because the calls below may change errno.
    const int failed = errno;
    if (failed == EWOULDBLOCK) *holder = readHolder(descriptor);
    if (failed != EWOULDBLOCK) *error = "cannot lock " + file + ": " + std::strerror(failed);
    ::close(descriptor);
    return failed == EWOULDBLOCK ? LockOutcome::held : LockOutcome::failed;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Written only under the lock, so a refused process leaves the holder's id intact.
  if (::ftruncate(descriptor, 0) != 0 ||
      ::pwrite(descriptor, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    *error = "cannot write " + file + ": " + std::strerror(errno);
    ::close(descriptor);
    return LockOutcome::failed;
  }
  descriptor_ = descriptor;
  return LockOutcome::taken;
}

void InstanceLock::release() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace ferrolan_term
