// A network lab for benchmarks: hosts made by tools/netns-lab (network namespaces of
// their own, joined by a bridge in a namespace), removed again when the object goes,
// and child processes started in a host with their output in a file.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"

extern char** environ;

namespace bench_lab {

inline std::filesystem::path sourceDir() { return std::filesystem::path(__FILE__).parent_path().parent_path(); }
inline std::string labScript() { return (sourceDir() / "tools" / "netns-lab").string(); }
inline std::string npmPeer() { return (sourceDir() / "build/npm-peer/node_modules/.bin/localsend").string(); }

// Empty when a lab can be made here: root and iproute2 are needed.
inline std::string skipReason() {
  if (::geteuid() != 0) return "the network lab needs root";
  if (std::system("command -v ip >/dev/null 2>&1") != 0) return "the network lab needs ip (iproute2)";
  return std::string();
}

class Lab {
 public:
  Lab(const std::string& tag, int hosts) : name_(tag + std::to_string(::getpid()) + "_" + std::to_string(counter()++)) {
    made_ = std::system((labScript() + " up " + name_ + " " + std::to_string(hosts) + " >/dev/null").c_str()) == 0;
  }
  ~Lab() { std::system((labScript() + " down " + name_).c_str()); }
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  bool made() const { return made_; }
  const std::string& name() const { return name_; }
  // The lab's default subnet (tools/netns-lab).
  std::string address(int host) const { return "10.213.7." + std::to_string(host); }
  bool dropMulticast() const { return std::system((labScript() + " multicast " + name_ + " off").c_str()) == 0; }
  std::string namespaceOf(int host) const { return name_ + "-h" + std::to_string(host); }
  // The command line that runs command in the host (through tools/netns-lab, which
  // takes a few hundred milliseconds: use Child's namespace form for timed commands).
  std::vector<std::string> inHost(int host, std::vector<std::string> command) const {
    std::vector<std::string> line = {labScript(), "exec", name_, std::to_string(host)};
    line.insert(line.end(), command.begin(), command.end());
    return line;
  }

 private:
  static int& counter() {
    static int next = 0;
    return next;
  }
  std::string name_;
  bool made_ = false;
};

// A child process whose standard output and error go to a file. Killed (SIGTERM, then
// SIGKILL) and reaped when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, std::filesystem::path log) : log_(std::move(log)) {
    spawn(arguments);
  }

  // Runs arguments (the first an absolute path) straight in the named network
  // namespace (/var/run/netns/NAME), with FERROLAN_INTERFACES=lab0 and the given
  // "NAME=value" entries added to the environment. Unlike "ip netns exec" it leaves
  // /sys and /etc as they are, which a program that is given addresses does not need.
  Child(const std::string& networkNamespace, const std::vector<std::string>& arguments,
        std::vector<std::string> environment, std::filesystem::path log)
      : log_(std::move(log)) {
    int space = ::open(("/var/run/netns/" + networkNamespace).c_str(), O_RDONLY | O_CLOEXEC);
    if (space < 0) return;
    environment.push_back("FERROLAN_INTERFACES=lab0");
    for (char** entry = environ; *entry; ++entry) {
      std::string text = *entry;
      std::string name = text.substr(0, text.find('='));
      bool replaced = false;
      for (const auto& given : environment) replaced = replaced || given.compare(0, name.size() + 1, name + "=") == 0;
      if (!replaced) environment.push_back(text);
    }
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const std::string logPath = log_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only system calls from here on: the parent may have threads.
      int output = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (output < 0 || input < 0 || ::setns(space, CLONE_NEWNET) != 0) ::_exit(127);
      ::dup2(input, STDIN_FILENO);
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(space);
  }

 private:
  static std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (const auto& text : texts) result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
  }

  void spawn(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv = pointers(arguments);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

 public:
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string output() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits until the output holds text; false when the child ended first or on time-out.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
      if (output().find(text) != std::string::npos) return true;
      if (exited()) return output().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The exit code once the child ended by itself; none on time-out (the child is then
  // killed) or when a signal ended it.
  std::optional<int> waitExit(std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!exited()) {
      if (std::chrono::steady_clock::now() > deadline) {
        stop();
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exitCode_;
  }

  void stop() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && !exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!exited()) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
    }
  }

 private:
  bool exited() {
    if (reaped_ || pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    return true;
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exitCode_;
};

// The first event line of the given kind in a child's output (ferrolan-cli prints
// one JSON object a line).
inline std::optional<base::Json> eventOf(const Child& child, const std::string& event) {
  std::istringstream lines(child.output());
  for (std::string line; std::getline(lines, line);) {
    auto json = base::Json::parse(line);
    if (json && json->get("event").str() == event) return json;
  }
  return std::nullopt;
}

// Waits up to 30 s for that event line.
inline std::optional<base::Json> waitForEvent(Child& child, const std::string& event) {
  if (!child.waitForOutput("\"event\":\"" + event + "\"", std::chrono::seconds(30))) return std::nullopt;
  return eventOf(child, event);
}

}  // namespace bench_lab
