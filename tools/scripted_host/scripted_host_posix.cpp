#include "tools/scripted_host/scripted_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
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

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

ScriptedHost::ScriptedHost(std::string program, ProgramOptions options) {
  // A child that has gone must turn a write into an error, not end the test program.
  static const bool ignoringSigpipe = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignoringSigpipe;

  int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1}, wake[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0 ||
      ::pipe2(wake, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe2: ") + std::strerror(errno);
    for (int* pair : {input, output, error, wake}) {
      closeFd(pair[0]);
      closeFd(pair[1]);
    }
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environmentTexts = childEnvironment(options.environment);
  std::vector<char*> argv = pointers(argumentTexts);
  std::vector<char*> envp = pointers(environmentTexts);
  pid_t child = -1;
  int failed = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeFd(input[0]);
  closeFd(output[1]);
  closeFd(error[1]);
  if (failed != 0) {
    startError_ = "posix_spawn " + program + ": " + std::strerror(failed);
    for (int* fd : {&input[1], &output[0], &error[0], &wake[0], &wake[1]}) closeFd(*fd);
    return;
  }
  pid_ = child;
  inputFd_ = input[1];
  ::fcntl(inputFd_, F_SETFL, ::fcntl(inputFd_, F_GETFL) | O_NONBLOCK);
  outputFd_ = output[0];
  errorFd_ = error[0];
  wakeReadFd_ = wake[0];
  wakeWriteFd_ = wake[1];
  if (options.outputClosed) {
    closeFd(outputFd_);
    outputEnded_ = true;
  }
  drainer_ = std::thread([this] { drain(); });
}

ScriptedHost::~ScriptedHost() {
  closeInput();
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (drainer_.joinable()) {
    char stop = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWriteFd_, &stop, 1);
    drainer_.join();
  }
  for (int* fd : {&outputFd_, &errorFd_, &wakeReadFd_, &wakeWriteFd_}) closeFd(*fd);
}

void ScriptedHost::drain() {
  char chunk[65536];
  for (;;) {
    pollfd watched[3];
    nfds_t count = 0;
    int* streams[3] = {nullptr, nullptr, nullptr};
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (outputEnded_ && errorEnded_) return;
      if (!outputEnded_) {
        streams[count] = &outputFd_;
        watched[count++] = {outputFd_, POLLIN, 0};
      }
      if (!errorEnded_) {
        streams[count] = &errorFd_;
        watched[count++] = {errorFd_, POLLIN, 0};
      }
    }
    watched[count] = {wakeReadFd_, POLLIN, 0};
    if (::poll(watched, count + 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[count].revents != 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      ssize_t got = ::read(*streams[i], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> hold(mutex_);
      bool isOutput = streams[i] == &outputFd_;
      if (got <= 0) {
        (isOutput ? outputEnded_ : errorEnded_) = true;
      } else {
        (isOutput ? output_ : error_).append(chunk, static_cast<std::size_t>(got));
      }
      arrived_.notify_all();
    }
  }
}

bool ScriptedHost::write(std::string_view bytes) {
  auto deadline = Clock::now() + kPatience;
  while (!bytes.empty()) {
    if (inputFd_ < 0) return false;
    ssize_t wrote = ::write(inputFd_, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN) return false;
    pollfd writable{inputFd_, POLLOUT, 0};
    if (::poll(&writable, 1, millisecondsUntil(deadline)) == 0) return false;
  }
  return true;
}

void ScriptedHost::closeInput() { closeFd(inputFd_); }

std::optional<std::string> ScriptedHost::readLine(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  std::size_t feed = std::string::npos;
  arrived_.wait_for(hold, timeout, [&] {
    feed = output_.find('\n');
    return feed != std::string::npos || outputEnded_;
  });
  if (feed == std::string::npos) return std::nullopt;
  std::string line = output_.substr(0, feed);
  output_.erase(0, feed + 1);
  return line;
}

std::string ScriptedHost::pendingOutput() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return output_;
}

std::string ScriptedHost::standardError() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return error_;
}

bool ScriptedHost::waitForStandardError(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  return arrived_.wait_for(hold, timeout, [&] { return error_.find(text) != std::string::npos; });
}

std::string ScriptedHost::finalStandardError(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  arrived_.wait_for(hold, timeout, [&] { return errorEnded_; });
  return error_;
}

std::optional<int> ScriptedHost::waitExit(std::chrono::milliseconds timeout) {
  if (exitCode_ || pid_ <= 0) return exitCode_;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    if (reaped < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace testing_support
