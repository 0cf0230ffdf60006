/*
 * Runs a child program with its three standard streams on pipes and lets one caller talk to it
 * line by line. The constructor starts the child and then a drain thread, which moves output and
 * errors into two buffers under the mutex and signals each arrival. The reading calls never touch
 * the pipes: they wait on the condition variable and look into those buffers. Writing goes
 * straight from the caller to the input pipe. A separate wake pipe lets the destructor end the
 * drain thread, whose poll has no time-out.
 */
#include "tools/scripted_host/scripted_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/child_process.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Setting the descriptor to -1 makes a second close harmless, so the destructor can run after
// closeInput or a failed start.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Held at 0 once the deadline has passed, because poll takes a negative time-out as "wait for
// ever".
int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ScriptedHost::ScriptedHost(std::string program, ProgramOptions options) {
  // A child that has gone must turn a write into an error, not end the test program.
  static const bool ignoringSigpipe = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignoringSigpipe;

  int wake[2] = {-1, -1};
  // Close-on-exec keeps the wake pipe out of the child.
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe2: ") + std::strerror(errno);
    return;
  }
  ChildSpec spec;
  spec.arguments = {program};
  spec.arguments.insert(spec.arguments.end(), options.arguments.begin(), options.arguments.end());
  spec.environment = options.environment;
  spec.input = spec.output = spec.error = ChildStream::pipe();
  StartedChild started;
  if (!startChild(spec, &started, &startError_)) {
    closeFd(wake[0]);
    closeFd(wake[1]);
    return;
  }
  pid_ = started.pid;
  inputFd_ = started.inputFd;
  ::fcntl(inputFd_, F_SETFL, ::fcntl(inputFd_, F_GETFL) | O_NONBLOCK);
  outputFd_ = started.outputFd;
  errorFd_ = started.errorFd;
  wakeReadFd_ = wake[0];
  wakeWriteFd_ = wake[1];
  // The end flag is set before the drain thread exists, so no lock is needed, the closed
  // descriptor is never polled and readLine returns at once.
  if (options.outputClosed) {
    closeFd(outputFd_);
    outputEnded_ = true;
  }
  drainer_ = std::thread([this] { drain(); });
}

// The order matters: the thread must be joined before its descriptors are closed, or it could poll
// a number already reused. A child whose exit code is known is not killed, since its pid may
// belong to another process by then.
ScriptedHost::~ScriptedHost() {
  closeInput();
  if (pid_ > 0 && !exitCode_) killChild(pid_);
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
    // The wake pipe takes the slot after the live streams: index 2 while both are open, 1 once
    // either has ended.
    watched[count] = {wakeReadFd_, POLLIN, 0};
    if (::poll(watched, count + 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[count].revents != 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      // Read without the lock, so callers can use the buffers meanwhile. A hang-up also brings us
      // here, and the read then gives 0, which ends that stream.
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

// The input pipe is non-blocking, so a full one gives EAGAIN and the wait happens in poll, against
// one deadline for the whole call. After false, a first part of the bytes may already have been
// delivered.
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

// Lines already buffered are still given after the output ends. With "a\nb" and then the end, the
// first call gives "a", the next gives nothing, and "b" stays for pendingOutput.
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

// Searches everything received since the start and consumes nothing, so text that came before the
// call counts too.
bool ScriptedHost::waitForStandardError(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  return arrived_.wait_for(hold, timeout, [&] { return error_.find(text) != std::string::npos; });
}

std::string ScriptedHost::finalStandardError(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(mutex_);
  arrived_.wait_for(hold, timeout, [&] { return errorEnded_; });
  return error_;
}

// A known exit code is kept and returned without waiting again. After a time-out it stays empty,
// so the call can be repeated.
std::optional<int> ScriptedHost::waitExit(std::chrono::milliseconds timeout) {
  if (exitCode_ || pid_ <= 0) return exitCode_;
  bool gone = false;
  exitCode_ = waitChild(pid_, timeout, &gone);
  return exitCode_;
}

}  // namespace testing_support
