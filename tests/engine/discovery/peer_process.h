// Runs tools/discovery_peer inside a lab host as a child process: commands go to its
// standard input, and its JSON lines are gathered by a reader thread so a test can
// wait for a line that satisfies a condition. The child ends with its input; it is
// killed when it does not end in time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace discovery_testing {

using base::Json;

inline std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
      ::close(input[0]);
      ::close(input[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    reader_ = std::thread([this, from = output[0]] { readLines(from); });
  }

  ~PeerProcess() { finish(); }

  // Ends the child's input and gives its exit code: 0 when it stopped cleanly in
  // time, -1 when it had to be killed or died of a signal.
  int finish() {
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    if (pid_ > 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int status = 0;
      pid_t ended = 0;
      while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          status = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
      exitCode_ = status != -1 && ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (reader_.joinable()) reader_.join();
    return exitCode_;
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return pid_ > 0; }

  void command(const std::string& line) {
    std::string text = line + "\n";
    if (input_ < 0) return;
    [[maybe_unused]] ssize_t written = ::write(input_, text.data(), text.size());
  }

  // The first line (from the start) that satisfies the condition, waiting up to guard.
  std::optional<Json> waitFor(const std::function<bool(const Json&)>& condition,
                              std::chrono::milliseconds guard = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(linesLock_);
    std::size_t checked = 0;
    std::optional<Json> found;
    linesChanged_.wait_for(lock, guard, [&] {
      for (; checked < lines_.size(); ++checked) {
        if (condition(lines_[checked])) {
          found = lines_[checked];
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  std::vector<Json> lines() const {
    std::lock_guard<std::mutex> lock(linesLock_);
    return lines_;
  }

 private:
  void readLines(int from) {
    std::string pending;
    char buffer[4096];
    for (ssize_t got; (got = ::read(from, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::optional<Json> line = Json::parse(std::string_view(pending).substr(0, end));
        pending.erase(0, end + 1);
        if (!line) continue;
        std::lock_guard<std::mutex> lock(linesLock_);
        lines_.push_back(*line);
        linesChanged_.notify_all();
      }
    }
    ::close(from);
    std::lock_guard<std::mutex> lock(linesLock_);
    ended_ = true;
    linesChanged_.notify_all();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int exitCode_ = -1;
  std::thread reader_;
  mutable std::mutex linesLock_;
  std::condition_variable linesChanged_;
  std::vector<Json> lines_;
  bool ended_ = false;
};

inline std::string peerProgram() { return FERROLAN_BINARY_DIR "/tools/discovery_peer/discovery_peer"; }

// Identities are made once per test program (RSA keys take a moment) and kept in
// one folder, each peer role in a data folder of its own.
inline const testing_support::TempFolder& identities() {
  static auto* folder = new testing_support::TempFolder;
  return *folder;
}

inline bool isTable(const Json& line) { return line.get("event").str() == "table"; }

}  // namespace discovery_testing
