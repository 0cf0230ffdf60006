/*
 * Runs the plug-in as a child process, with pipes on its standard input and output and its
 * standard error appended to a log. start() spawns the child and a reader thread, which hands each
 * chunk of output to one handler and calls the other when the output ends. waitForEnd() reaps the
 * child and remembers how it ended, under a lock shared with kill(). The destructor depends on its
 * order: close the input, reap or kill, join the reader, then close the output.
 */
#include "host/plugin_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/language.h"
#include "base/log.h"

extern char** environ;

namespace ferrolan_term {
namespace {

// Setting the descriptor to -1 makes a second call do nothing, so a number since given to another
// file is not closed by mistake.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In English an exit(3) gives "exited with code 3", a SIGKILL "was ended by signal 9".
std::string endingOf(int status, std::string_view locale) {
  if (WIFEXITED(status)) return pick(locale, "退出码为 ", "exited with code ") + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return pick(locale, "被信号 ", "was ended by signal ") + std::to_string(WTERMSIG(status)) +
           pick(locale, " 结束", "");
  }
  return pick(locale, "已结束", "ended");
}

}  // namespace

PluginProcess::~PluginProcess() {
  closeInput();
  // No patience means a single look: a child already gone is reaped, one still running is killed
  // at once.
  if (pid_ > 0 && !waitForEnd(std::chrono::milliseconds(0))) {
    kill();
    waitForEnd(std::chrono::seconds(5));
  }
  // The reader still uses outputFd_, so the descriptor may be closed only after the join.
  if (reader_.joinable()) reader_.join();
  closeFd(outputFd_);
}

bool PluginProcess::start(const PluginCommand& command, OutputHandler onOutput, EndHandler onEnd, std::string* error) {
  // A plug-in that went away must turn a write into an error, not end this program.
  ::signal(SIGPIPE, SIG_IGN);
  locale_ = command.locale;
  int logFd = ::open(command.errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (logFd < 0) {
    *error = pick(locale_, "无法打开日志 ", "cannot open the log ") + command.errorLog + ": " + std::strerror(errno);
    return false;
  }
  // Starting at -1 lets the failure path close all five descriptors even when the second pipe was
  // never made.
  int input[2] = {-1, -1}, output[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    *error = std::string("pipe2: ") + std::strerror(errno);
    for (int* fd : {&input[0], &input[1], &output[0], &output[1], &logFd}) closeFd(*fd);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so the SIGPIPE setting made above would otherwise
  // reach the plug-in.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  // Group 0 gives the child a process group of its own, so signals the terminal sends to this
  // program's group pass it by.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> texts{command.program};
  texts.insert(texts.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  // argv points into texts, which must not change until posix_spawn has returned.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  // posix_spawn returns its error number instead of setting errno, hence strerror(failed) below.
  int failed = posix_spawn(&child, command.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeFd(input[0]);
  // While this process held the write end, the reader would never see the end of the output.
  closeFd(output[1]);
  closeFd(logFd);
  if (failed != 0) {
    *error = pick(locale_, "无法启动 ", "cannot start ") + command.program + ": " + std::strerror(failed);
    closeFd(input[1]);
    closeFd(output[0]);
    return false;
  }
  pid_ = child;
  inputFd_ = input[1];
  outputFd_ = output[0];
  reader_ = std::thread([this, onOutput = std::move(onOutput), onEnd = std::move(onEnd)]() mutable {
    base::guardedStep("the plug-in's output reader", [&] { readOutput(std::move(onOutput), std::move(onEnd)); });
  });
  return true;
}

void PluginProcess::readOutput(OutputHandler onOutput, EndHandler onEnd) {
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(outputFd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    onOutput(std::string_view(chunk, static_cast<std::size_t>(got)));
  }
  onEnd();
}

// A pipe may take only part: of 10 bytes with 4 written, the loop goes on with the last 6. False
// can therefore come after some bytes have gone out.
bool PluginProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (inputFd_ < 0) return false;
    ssize_t wrote = ::write(inputFd_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

void PluginProcess::closeInput() { closeFd(inputFd_); }

std::optional<std::string> PluginProcess::waitForEnd(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(endLock_);
      // Once reaped, the pid may belong to another process, so later calls get the stored ending
      // and do not wait again.
      if (ending_ || pid_ <= 0) return ending_;
      int status = 0;
      pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
      if (reaped == pid_) {
        ending_ = endingOf(status, locale_);
        return ending_;
      }
      if (reaped < 0 && errno != EINTR) {
        ending_ = std::string(pick(locale_, "已结束（", "ended (")) + std::strerror(errno) + pick(locale_, "）", ")");
        return ending_;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // The lock is free during the sleep, which lets kill() in between two looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PluginProcess::kill() {
  // Holding the lock keeps waitForEnd() from reaping the child between the check and the signal.
  std::lock_guard<std::mutex> hold(endLock_);
  // Only a child not yet reaped is signalled: its pid cannot have been reused.
  if (pid_ > 0 && !ending_) ::kill(pid_, SIGKILL);
}

}  // namespace ferrolan_term
