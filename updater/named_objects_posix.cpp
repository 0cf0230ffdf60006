#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "updater/named_objects.h"

namespace ostrival {
namespace {

std::string objectPath(const std::string& name, const std::string& suffix) {
  std::string folder = runtimeFolder();
  if (folder.empty()) return {};
  return folder + "/" + objectFileName(name) + suffix;
}

// One byte into the FIFO. A reader that leaves between our open and our write must not
// end the updater with SIGPIPE: the signal is held back and, if raised, taken away.
bool writeWithoutBrokenPipeSignal(int fd) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const char byte = 1;
  bool written = write(fd, &byte, 1) == 1;
  if (!written && errno == EPIPE) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

}  // namespace

std::string runtimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return runtime;
  std::string folder = "/tmp/rendalo-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else's folder of that name must not become ours to trust.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return {};
  return folder;
}

HeldMutex::~HeldMutex() {
  if (fd_ >= 0) close(fd_);
}

HeldMutex createNamedMutex(const std::string& name) {
  std::string path = objectPath(name, ".lock");
  if (path.empty()) return HeldMutex();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return HeldMutex();
  // A refusal means another holder keeps it present already; the file stays open anyway.
  flock(fd, LOCK_EX | LOCK_NB);
  return HeldMutex(fd);
}

bool namedMutexPresent(const std::string& name) {
  std::string path = objectPath(name, ".lock");
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // also drops the probe's own lock
  return held;
}

bool setNamedEvent(const std::string& name) {
  std::string path = objectPath(name, "");
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool isFifo = fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
  bool set = isFifo && writeWithoutBrokenPipeSignal(fd);
  close(fd);
  return set;
}

bool messageWindowShown(const std::string& windowClass, ProcessId pid) {
  std::string path = objectPath(windowClass + "." + std::to_string(pid), "");
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool shown = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return shown;
}

}  // namespace ostrival
