// Runs tools/discovery_peer inside a lab host as a child process: commands go to its
// standard input, and its JSON lines are gathered by a reader thread so a test can
// wait for a line that satisfies a condition. The child ends with its input; it is
// killed when it does not end in time.
#pragma once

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
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace discovery_testing {

using base::Json;

inline std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& arguments)
      : child_({arguments, {}, {}, testing_support::ChildStream::pipe(), testing_support::ChildStream::pipe(), {}}) {
    if (child_.started()) reader_ = std::thread([this, from = child_.releaseOutput()] { readLines(from); });
  }

  ~PeerProcess() { finish(); }

  // Ends the child's input and gives its exit code: 0 when it stopped cleanly in
  // time, -1 when it had to be killed or died of a signal.
  int finish() {
    child_.closeInput();
    if (!finished_) {
      const std::optional<int> code = child_.waitOrKill(std::chrono::seconds(10));
      exitCode_ = code && *code < 128 ? *code : -1;
      finished_ = true;
    }
    if (reader_.joinable()) reader_.join();
    return exitCode_;
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return child_.started() && !finished_; }

  void command(const std::string& line) {
    std::string text = line + "\n";
    if (child_.inputFd() < 0) return;
    [[maybe_unused]] ssize_t written = ::write(child_.inputFd(), text.data(), text.size());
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

  testing_support::ChildProcess child_;
  bool finished_ = false;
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
