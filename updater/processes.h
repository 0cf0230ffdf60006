// Processes as the updater needs them: hold one by id and wait for its end, end it,
// start the launcher detached from us, and list the running processes with their
// images. A process is held through a handle that stays valid even after it ends, so
// an id can never come to mean another process while we hold it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrival {

// A process id of any system: Windows ids are unsigned 32-bit numbers, which a
// 32-bit long cannot hold.
using ProcessId = std::int64_t;

class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;

  // Holds process pid; nullopt with the system's error number in *error when it cannot.
  static std::optional<Process> hold(ProcessId pid, int* error);

  ProcessId id() const { return pid_; }
  // Waits up to timeout (a negative one: without limit) for the end; true once it has ended.
  bool waitForEnd(std::chrono::milliseconds timeout);
  bool hasEnded() { return waitForEnd(std::chrono::milliseconds(0)); }
  // The exit code, known only for a process this one started and that has ended.
  std::optional<int> exitCode() const { return exitCode_; }
  // Ends it at once, as with exit code 1; false when the system refused.
  bool terminate();

 private:
  friend std::optional<Process> startProcess(const std::string&, const std::vector<std::string>&, const std::string&,
                                             int*);
  Process(int pidfd, ProcessId pid, bool isChild) : pidfd_(pidfd), pid_(pid), isChild_(isChild) {}
  void release();

  int pidfd_ = -1;
  ProcessId pid_ = 0;
  bool isChild_ = false;
  std::optional<int> exitCode_;
};

// Starts exe with the arguments (after the program name), in a session of its own, with
// this environment, no inherited handles (standard streams on the null device) and the
// given working folder ("" = ours). nullopt with the error number in *error on failure.
std::optional<Process> startProcess(const std::string& exe, const std::vector<std::string>& args,
                                    const std::string& workingFolder, int* error);

ProcessId currentProcessId();
// Ids of all running processes, ascending; empty when they cannot be listed.
std::vector<ProcessId> listProcessIds();
// The full path of the process's executable; nullopt when it cannot be read.
std::optional<std::string> processImagePath(ProcessId pid);
// The folder with symbolic links resolved, or nullopt.
std::optional<std::string> resolvedFolder(const std::string& folder);

}  // namespace ostrival
