// A program the tests start as a child: its arguments, extra environment, working folder
// and where each standard stream goes (inherited, discarded, a pipe to the test, or a
// file), with a wait bounded by a guard and a kill that always reaps. Every test that
// runs another program starts it through this one type (POSIX only).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Where one standard stream of the child goes.
struct ChildStream {
  enum class Kind { inherited, discarded, pipe, file, sameAsOutput };
  Kind kind = Kind::inherited;
  // For a file: read as the input, made anew (truncated) as an output.
  std::filesystem::path file;

  static ChildStream inherited() { return {}; }
  static ChildStream discarded() { return {Kind::discarded, {}}; }
  static ChildStream pipe() { return {Kind::pipe, {}}; }
  static ChildStream toFile(std::filesystem::path path) { return {Kind::file, std::move(path)}; }
  // Standard error only: the same place as standard output.
  static ChildStream sameAsOutput() { return {Kind::sameAsOutput, {}}; }
};

struct ChildSpec {
  // arguments[0] names the program: a path, or a name looked up in PATH.
  std::vector<std::string> arguments;
  // "NAME=value" entries added to the inherited environment, replacing a name given there.
  std::vector<std::string> environment;
  // Empty: the test program's own.
  std::filesystem::path workingFolder;
  ChildStream input, output, error;
};

// A started child as the low-level calls below give it: its process id and the test's
// ends of the pipes asked for (-1 for the others), all the caller's to close and reap.
struct StartedChild {
  int pid = -1;
  int inputFd = -1;
  int outputFd = -1;
  int errorFd = -1;
};

// Starts the child; false with error set when it could not be (nothing is left open).
bool startChild(const ChildSpec& spec, StartedChild* started, std::string* error);
// The exit code, or 128 + the signal number; nothing when the child still runs after
// guard (gone false) or cannot be waited for (gone true: it was reaped elsewhere).
std::optional<int> waitChild(int pid, std::chrono::milliseconds guard, bool* gone);
// SIGKILL and reap.
void killChild(int pid);

// Owned by one thread; the pipe ends handed out may be read on others. The child starts
// with SIGPIPE at its default action and no signal blocked, whatever the test did.
class ChildProcess {
 public:
  explicit ChildProcess(const ChildSpec& spec);
  // Kills the child when it still runs, reaps it and closes the pipe ends still held.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  const std::string& startError() const { return startError_; }
  int pid() const { return pid_; }

  // The test's ends of the pipes asked for, -1 for the others. They stay owned here
  // unless released; a released end is the caller's to close.
  int inputFd() const { return inputFd_; }
  int outputFd() const { return outputFd_; }
  int errorFd() const { return errorFd_; }
  int releaseOutput();
  int releaseError();
  // Ends the child's input (the pipe's end is closed).
  void closeInput();

  void signal(int number) const;
  // The exit code, or 128 + the signal number when a signal ended the child; nothing
  // when it still runs after guard. Once known, the code is kept.
  std::optional<int> wait(std::chrono::milliseconds guard);
  // As wait, and a child still running after guard is killed and reaped: nothing then.
  std::optional<int> waitOrKill(std::chrono::milliseconds guard);
  // SIGKILL and reap.
  void kill();

 private:
  bool started_ = false;
  int pid_ = -1;
  std::optional<int> exitCode_;
  std::string startError_;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
};

// Standard input read from a file, standard output and error written together into
// another: a tool whose whole report a test reads afterwards.
inline ChildSpec fileStreams(std::vector<std::string> arguments, std::filesystem::path input,
                             std::filesystem::path output) {
  return {
      std::move(arguments),       {}, {}, ChildStream::toFile(std::move(input)), ChildStream::toFile(std::move(output)),
      ChildStream::sameAsOutput()};
}

// The standard output of a shell command (sh -c) run to its end; its input and standard
// error are the test's. status, when given, receives the exit code (-1 for a signal).
std::string shellOutput(const std::string& command, int* status = nullptr);

// The inherited environment with extra "NAME=value" entries put in place of the
// inherited ones of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra);

}  // namespace testing_support
