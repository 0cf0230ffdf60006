// Not yet on Windows: no process is held, started, listed or ended (ERROR_CALL_NOT_IMPLEMENTED); only this process's own id is real.
#include <windows.h>

#include "updater/processes.h"

namespace ostrival {

Process::~Process() { release(); }

Process::Process(Process&& other) noexcept
    : pidfd_(other.pidfd_), pid_(other.pid_), isChild_(other.isChild_), exitCode_(other.exitCode_) {
  other.pidfd_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    pidfd_ = other.pidfd_;
    pid_ = other.pid_;
    isChild_ = other.isChild_;
    exitCode_ = other.exitCode_;
    other.pidfd_ = -1;
  }
  return *this;
}

void Process::release() { pidfd_ = -1; }

std::optional<Process> Process::hold(long, int* error) {
  if (error != nullptr) *error = ERROR_CALL_NOT_IMPLEMENTED;
  return std::nullopt;
}

// No process is ever held, so there is nothing to wait for.
bool Process::waitForEnd(std::chrono::milliseconds) { return true; }

bool Process::terminate() { return false; }

std::optional<Process> startProcess(const std::string&, const std::vector<std::string>&, const std::string&,
                                    int* error) {
  if (error != nullptr) *error = ERROR_CALL_NOT_IMPLEMENTED;
  return std::nullopt;
}

long currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::vector<long> listProcessIds() { return {}; }

std::optional<std::string> processImagePath(long) { return std::nullopt; }

std::optional<std::string> resolvedFolder(const std::string&) { return std::nullopt; }

}  // namespace ostrival
