// A small stand-in for the launcher in tests: it starts a program with pipes on its
// standard input, output and error, writes request lines to it and reads its answer
// lines with a time-out. Standard output and standard error are drained by a thread of
// the host, so a chatty child never blocks on a full pipe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

struct ProgramOptions {
  std::vector<std::string> arguments;
  // "NAME=value" entries added to the inherited environment, replacing a name given there.
  std::vector<std::string> environment;
  // The child's standard output goes to a pipe that nobody reads (closed at once), to
  // see how the child bears a host that went away.
  bool outputClosed = false;
};

// One owner thread calls the operations; the drain thread is internal. Writing to a
// child that has gone fails instead of raising SIGPIPE (the host process ignores it;
// the child starts with the default action).
class ScriptedHost {
 public:
  static constexpr std::chrono::milliseconds kPatience{10000};

  explicit ScriptedHost(std::string program, ProgramOptions options = {});
  // Kills the child when it still runs, reaps it and closes every pipe.
  ~ScriptedHost();
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& startError() const { return startError_; }
  int pid() const { return pid_; }

  // Raw bytes, and one line with a line feed appended. False when the child's input is
  // closed or it did not take the bytes within kPatience.
  bool write(std::string_view bytes);
  bool writeLine(std::string_view line) { return write(std::string(line) + '\n'); }
  void closeInput();

  // The next line of standard output without its line feed; nothing on time-out or
  // at the end of the output.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = kPatience);
  // Output that arrived but was not handed out as a line (an unfinished last line).
  std::string pendingOutput() const;

  // What arrived on standard error so far.
  std::string standardError() const;
  // Waits until standard error holds text; false on time-out.
  bool waitForStandardError(std::string_view text, std::chrono::milliseconds timeout = kPatience);
  // Waits for the end of standard error (the child and its heirs closed it) and gives
  // all of it; what arrived so far on time-out.
  std::string finalStandardError(std::chrono::milliseconds timeout = kPatience);

  // The exit code, or 128 + the signal number when a signal ended the child; nothing
  // when it still runs after timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = kPatience);

 private:
  void drain();

  int pid_ = -1;
  std::string startError_;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  int wakeReadFd_ = -1;
  int wakeWriteFd_ = -1;
  std::optional<int> exitCode_;

  mutable std::mutex mutex_;  // guards the buffers and end flags below
  std::condition_variable arrived_;
  std::string output_;
  std::string error_;
  bool outputEnded_ = false;
  bool errorEnded_ = false;
  std::thread drainer_;
};

}  // namespace testing_support
