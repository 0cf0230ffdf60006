// The launcher's named objects as the updater sees them: its instance mutex, the
// updating mutex, the ready event and the message window. They live as files in the
// runtime folder ($XDG_RUNTIME_DIR, else /tmp/rendalo-UID): a mutex is NAME.lock held
// with flock, an event is the FIFO NAME, a window of class C owned by P is the
// listening Unix socket C.P. Socket paths longer than the system allows never show.
#pragma once

#include <string>

#include "updater/processes.h"

namespace ostrival {

// The name as a file name: every backslash and slash becomes "_".
std::string objectFileName(const std::string& name);

// The runtime folder, made with mode 0700 when missing; "" when it cannot be had.
std::string runtimeFolder();

// Keeps the named mutex in existence for as long as the object lives.
class HeldMutex {
 public:
  HeldMutex() = default;
  explicit HeldMutex(int fd) : fd_(fd) {}
  ~HeldMutex();
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;
  HeldMutex(HeldMutex&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

 private:
  int fd_ = -1;
};

// Creates the mutex without waiting for it: when another process already holds it,
// it simply stays present through that holder.
HeldMutex createNamedMutex(const std::string& name);

// True while some process holds the mutex, and also when its file cannot be opened for
// lack of rights (the holder is then someone we may not look at).
bool namedMutexPresent(const std::string& name);

// Sets the event: one byte into its FIFO. False when there is no such FIFO or no reader.
bool setNamedEvent(const std::string& name);

// True when process pid shows a window of the class, that is, its socket takes a connection.
bool messageWindowShown(const std::string& windowClass, ProcessId pid);

}  // namespace ostrival
