/*
 * Starts programs with posix_spawn and reaps them with waitpid. The free functions do the system
 * work on bare process ids and descriptors, while ChildProcess owns what they hand back and
 * releases it in its destructor. Starting goes through arrange once per stream, then the spawn,
 * then the closing of the child's pipe ends on the test's side. A pid_ of -1 means there is
 * nothing left to signal or reap, so a process id that the system has given to another program is
 * not touched.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "tests/support/child_process.h"

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// The -1 left behind makes a second call do nothing, so closeInput and then the destructor close
// the descriptor once.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pointers lead into the strings' own buffers, so texts must stay alive and unchanged until
// the spawn has returned. The null at the end is how the system finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// An exit with 3 gives 3; a child ended by SIGKILL (9) gives 137.
int codeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The child's side of one stream; pipes made here leave the test's end in ours.
bool arrange(posix_spawn_file_actions_t* actions, const ChildStream& stream, int childFd, int* ours,
             std::vector<int>* childEnds, std::string* error) {
  switch (stream.kind) {
    case ChildStream::Kind::inherited:
      return true;
    case ChildStream::Kind::discarded:
      posix_spawn_file_actions_addopen(actions, childFd, "/dev/null", childFd == 0 ? O_RDONLY : O_WRONLY, 0);
      return true;
    case ChildStream::Kind::file:
      posix_spawn_file_actions_addopen(actions, childFd, stream.file.c_str(),
                                       childFd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return true;
    case ChildStream::Kind::sameAsOutput:
      // File actions run in the order they were added, so standard output must be arranged before
      // this copies it.
      posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, childFd);
      return true;
    case ChildStream::Kind::pipe: {
      int ends[2];
      // Close-on-exec keeps both original ends out of the started program; only the copy made by
      // dup2 survives there. A child holding the write end of its own input would never see that
      // input end.
      if (::pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("pipe2: ") + std::strerror(errno);
        return false;
      }
      const int childEnd = childFd == 0 ? ends[0] : ends[1];
      *ours = childFd == 0 ? ends[1] : ends[0];
      childEnds->push_back(childEnd);
      posix_spawn_file_actions_adddup2(actions, childEnd, childFd);
      return true;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  // "A=b=c" gives "A"; an entry without "=" counts as a name in full.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry) {
    std::string inherited(*entry);
    bool replaced = false;
    for (const std::string& added : extra) replaced = replaced || nameOf(added) == nameOf(inherited);
    if (!replaced) entries.push_back(std::move(inherited));
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

bool startChild(const ChildSpec& spec, StartedChild* started, std::string* error) {
  *started = StartedChild();
  if (spec.arguments.empty()) {
    *error = "no program to start";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<int> childEnds;
  // Input, output, error, in this order: sameAsOutput relies on it. The first failure stops the
  // rest, and pipes already made are closed at the end.
  bool arranged = arrange(&actions, spec.input, STDIN_FILENO, &started->inputFd, &childEnds, error) &&
                  arrange(&actions, spec.output, STDOUT_FILENO, &started->outputFd, &childEnds, error) &&
                  arrange(&actions, spec.error, STDERR_FILENO, &started->errorFd, &childEnds, error);
  // Added after the streams, so a relative stream file is opened from the test's folder and not
  // from workingFolder.
  if (arranged && !spec.workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, spec.workingFolder.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An ignored signal and the signal mask both pass through exec, so a test that ignores SIGPIPE
  // would otherwise change how the child behaves. The two sets count only because their flags are
  // set below.
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  if (arranged) {
    std::vector<std::string> arguments = spec.arguments;
    std::vector<std::string> environment = environmentWith(spec.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    pid_t pid = -1;
    const bool searched = spec.arguments[0].find('/') == std::string::npos;
    const int result = searched ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                                : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    // posix_spawn returns the error number itself, so the message is made from result and not from
    // errno.
    if (result == 0) {
      started->pid = pid;
    } else {
      *error = "cannot start " + spec.arguments[0] + ": " + std::strerror(result);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Needed after success as well: while the test still holds a write end, reading the child's
  // output would never reach its end.
  for (int& end : childEnds) closeFd(end);
  if (started->pid > 0) return true;
  closeFd(started->inputFd);
  closeFd(started->outputFd);
  closeFd(started->errorFd);
  return false;
}

// Polls, since waitpid has no time limit of its own. The child is looked at before the deadline,
// so a guard of zero still makes one check, and the wait may overrun by about one 2 ms sleep.
std::optional<int> waitChild(int pid, std::chrono::milliseconds guard, bool* gone) {
  const auto deadline = Clock::now() + guard;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      *gone = true;
      return codeOf(status);
    }
    // Typically ECHILD: the process is no child of ours or was already reaped. An interrupted call
    // counts as still running and is tried again.
    if (ended < 0 && errno != EINTR) {
      *gone = true;
      return std::nullopt;
    }
    *gone = false;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// pid must be a positive id not yet reaped: kill takes -1 to mean every process it may signal. The
// wait has no guard, as SIGKILL cannot be caught or ignored.
void killChild(int pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string shellOutput(const std::string& command, int* status) {
  ChildProcess shell({{"/bin/sh", "-c", command}, {}, {}, ChildStream::inherited(), ChildStream::pipe(), {}});
  std::string output;
  char chunk[4096];
  // A shell that did not start has outputFd -1 and skips the loop. Zero bytes mean that the last
  // write end was closed; an interrupted read is repeated, and another error ends the reading.
  for (ssize_t got; shell.outputFd() >= 0 && (got = ::read(shell.outputFd(), chunk, sizeof chunk)) != 0;) {
    if (got > 0) output.append(chunk, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  // The output has ended: the shell is ending too; the guard is for one that does not.
  const std::optional<int> code = shell.waitOrKill(std::chrono::seconds(60));
  // Codes from 128 up count as signals, so a plain "exit 200" also gives -1, as does a shell that
  // never started or was killed by the guard.
  if (status) *status = code && *code < 128 ? *code : -1;
  return output;
}

// After a failed start the id and descriptors are all -1, which turns the other methods into
// no-ops.
ChildProcess::ChildProcess(const ChildSpec& spec) {
  StartedChild child;
  started_ = startChild(spec, &child, &startError_);
  pid_ = child.pid;
  inputFd_ = child.inputFd;
  outputFd_ = child.outputFd;
  errorFd_ = child.errorFd;
}

ChildProcess::~ChildProcess() {
  kill();
  closeFd(inputFd_);
  closeFd(outputFd_);
  closeFd(errorFd_);
}

int ChildProcess::releaseOutput() { return std::exchange(outputFd_, -1); }

int ChildProcess::releaseError() { return std::exchange(errorFd_, -1); }

void ChildProcess::closeInput() { closeFd(inputFd_); }

void ChildProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds guard) {
  // With the child already reaped this skips the system call and gives the kept result, which is
  // empty if the child was killed or reaped elsewhere.
  if (pid_ > 0) {
    bool gone = false;
    exitCode_ = waitChild(pid_, guard, &gone);
    if (gone) pid_ = -1;
  }
  return exitCode_;
}

std::optional<int> ChildProcess::waitOrKill(std::chrono::milliseconds guard) {
  std::optional<int> code = wait(guard);
  if (!code) kill();
  return code;
}

void ChildProcess::kill() {
  // pid_ is cleared before the reaping, so a later signal, wait or kill finds nothing to act on.
  if (pid_ > 0) killChild(std::exchange(pid_, -1));
}

}  // namespace testing_support
