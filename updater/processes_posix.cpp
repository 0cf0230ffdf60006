/*
 * Holds, waits for, kills, starts and lists Linux processes by way of pidfds, descriptors that go
 * on naming one process even when its number is used again. Process::hold and startProcess both
 * end in a Process that owns such a descriptor; waitForEnd polls it and, for our own child, also
 * reaps it to learn the exit code. When either of them fails, it gives nullopt and, if the caller
 * passed a place for it, an errno value.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "updater/processes.h"

extern char** environ;

namespace ostrival {
namespace {

int openPidfd(ProcessId pid) {
  // The range is checked before the narrowing cast: 4294967295 would otherwise become the pid_t
  // -1.
  if (pid <= 0 || pid > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
}

}  // namespace

void Process::release() {
  // Setting -1 makes a second release harmless; waitForEnd then answers true at once and terminate
  // false.
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
}

std::optional<Process> Process::hold(ProcessId pid, int* error) {
  int pidfd = openPidfd(pid);
  if (pidfd < 0) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  return Process(pidfd, pid, false);
}

bool Process::waitForEnd(std::chrono::milliseconds timeout) {
  if (pidfd_ < 0) return true;
  // Once a child's exit code is known, its end needs no second poll. A process that is not our
  // child never gets an exit code here, so it is polled on every call.
  if (!exitCode_ || !isChild_) {
    pollfd watch{pidfd_, POLLIN, 0};
    bool limited = timeout.count() >= 0;
    auto deadline = std::chrono::steady_clock::now() + (limited ? timeout : std::chrono::milliseconds(0));
    for (;;) {
      // The time left is worked out afresh each round, so a poll interrupted by a signal does not
      // start the whole timeout again. Past the deadline the clamp gives 0, one check without
      // blocking; a negative timeout gives -1, a wait without limit.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      int pollTimeout = limited ? static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)) : -1;
      int ready = poll(&watch, 1, pollTimeout);
      if (ready > 0) break;
      if (ready == 0) return false;
      if (errno != EINTR) return false;
    }
  }
  if (isChild_ && !exitCode_) {
    // Our own child: collect it, which also tells its exit code.
    siginfo_t info{};
    // A child ended by a signal gets 128 plus its number, so SIGKILL (9) reads as 137. If waitid
    // fails, the code stays unset and the result is still true.
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) == 0)
      exitCode_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  }
  return true;
}

bool Process::terminate() {
  if (pidfd_ < 0) return false;
  return syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0u) == 0;
}

std::optional<Process> startProcess(const std::string& exe, const std::vector<std::string>& args,
                                    const std::string& workingFolder, int* error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (int stream = 0; stream < 3; ++stream)
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // A session of its own: the launcher outlives the updater and none of our signals reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Blocked and ignored signals would pass on to the child, so it starts with an empty mask and
  // default handling.
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  pid_t pid = 0;
  int result = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number rather than setting errno.
  if (result != 0) {
    if (error != nullptr) *error = result;
    return std::nullopt;
  }
  int pidfd = openPidfd(pid);
  if (pidfd < 0) {
    // Cannot happen for an unreaped child short of running out of descriptors.
    if (error != nullptr) *error = errno;
    // The child already runs, so it is killed and reaped: a caller that gets nullopt must not be
    // left with a live launcher or a zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return Process(pidfd, pid, true);
}

ProcessId currentProcessId() { return static_cast<ProcessId>(getpid()); }

std::vector<ProcessId> listProcessIds() {
  std::vector<ProcessId> ids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return ids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // /proc also holds names such as "self" and "meminfo"; a name counts only if strtol reads it
    // to its end.
    if (end != entry->d_name && *end == '\0' && pid > 0) ids.push_back(pid);
  }
  closedir(proc);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<std::string> processImagePath(ProcessId pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char target[4096];
  ssize_t length = readlink(link.c_str(), target, sizeof target);
  // readlink cuts a long path without saying so, so a completely filled buffer counts as a
  // failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<size_t>(length));
}

std::optional<std::string> resolvedFolder(const std::string& folder) {
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string path(resolved);
  std::free(resolved);
  return path;
}

}  // namespace ostrival
