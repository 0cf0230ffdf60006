// The plug-in as a child process: its standard input and output on pipes, its
// standard error appended to a log file, in a process group of its own (so a Ctrl+C
// typed into an editor started meanwhile does not reach it). A reader thread hands
// every chunk of its output to the owner and says once when the output ended.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ferrolan_term {

struct PluginCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string errorLog;       // appended to; made when missing
  std::string locale = "en";  // the language of the reasons and endings given
};

// Owned and called by one thread; the callbacks run on the reader thread.
class PluginProcess {
 public:
  using OutputHandler = std::function<void(std::string_view bytes)>;
  using EndHandler = std::function<void()>;

  PluginProcess() = default;
  // Kills the plug-in when it still runs, reaps it and joins the reader.
  ~PluginProcess();
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // False (and why) when the program cannot be started.
  bool start(const PluginCommand& command, OutputHandler onOutput, EndHandler onEnd, std::string* error);
  // Every byte, blocking; false once the plug-in no longer reads its input.
  bool write(std::string_view bytes);
  void closeInput();
  // How it ended ("exited with code 0", "was ended by signal 9"); nothing while it
  // still runs after patience.
  std::optional<std::string> waitForEnd(std::chrono::milliseconds patience);
  void kill();

 private:
  void readOutput(OutputHandler onOutput, EndHandler onEnd);

  std::string locale_ = "en";  // set before the reader starts
  int pid_ = -1;
  int inputFd_ = -1;
  int outputFd_ = -1;
  std::thread reader_;
  std::mutex endLock_;  // guards ending_ and reaping the child
  std::optional<std::string> ending_;
};

}  // namespace ferrolan_term
