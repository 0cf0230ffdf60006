// The part of a held process that is the same on every system: ownership of the handle
// moves with the object and is given back once, by release().
#include "updater/processes.h"

namespace ostrival {

Process::~Process() { release(); }

Process::Process(Process&& other) noexcept
    : pidfd_(other.pidfd_), pid_(other.pid_), isChild_(other.isChild_), exitCode_(other.exitCode_) {
  other.pidfd_ = -1;
  other.isChild_ = false;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    pidfd_ = other.pidfd_;
    pid_ = other.pid_;
    isChild_ = other.isChild_;
    exitCode_ = other.exitCode_;
    other.pidfd_ = -1;
    other.isChild_ = false;
  }
  return *this;
}

}  // namespace ostrival
