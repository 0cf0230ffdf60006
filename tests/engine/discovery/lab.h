// A network lab for tests: hosts made by tools/netns-lab, each a network namespace
// of its own. A thread enters a host with enter(); a command runs in one with
// run(). Everything is removed when the fixture ends. Tests skip with the reason
// given by skipReason() when the lab cannot be made here.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/child_process.h"

namespace testing_support {

class Lab {
 public:
  static std::string script() { return FERROLAN_SOURCE_DIR "/tools/netns-lab"; }

  // Empty when a lab can be made: root and iproute2 are needed.
  static std::string skipReason() {
    if (::geteuid() != 0) return "the network lab needs root";
    if (std::system("command -v ip >/dev/null 2>&1") != 0) return "the network lab needs ip (iproute2)";
    return std::string();
  }

  Lab(int hosts, std::string subnet = "10.213.7")
      : name_("t" + std::to_string(::getpid()) + "_" + std::to_string(counter()++)), subnet_(std::move(subnet)) {
    made_ = std::system(
                (script() + " up " + name_ + " " + std::to_string(hosts) + " " + subnet_ + " >/dev/null").c_str()) == 0;
  }
  ~Lab() { std::system((script() + " down " + name_).c_str()); }
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  bool made() const { return made_; }
  const std::string& name() const { return name_; }
  std::string address(int host) const { return subnet_ + "." + std::to_string(host); }
  std::string namespaceOf(int host) const { return name_ + "-h" + std::to_string(host); }

  // Moves the calling thread (only it) into the host's network namespace.
  bool enter(int host) const {
    int descriptor = ::open(("/var/run/netns/" + namespaceOf(host)).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool entered = ::setns(descriptor, CLONE_NEWNET) == 0;
    ::close(descriptor);
    return entered;
  }

  // Runs a shell command in the host (with FERROLAN_INTERFACES=lab0) and gives its
  // standard output; status receives the exit status.
  std::string run(int host, const std::string& command, int* status = nullptr) const {
    std::string line = script() + " exec " + name_ + " " + std::to_string(host) + " sh -c '" + command + "'";
    return testing_support::shellOutput(line, status);
  }

  // Namespaces of this lab that still exist.
  static bool anyLeft(const std::string& name) {
    std::string command = "ip netns list | grep -q '^" + name + "-'";
    return std::system(command.c_str()) == 0;
  }

 private:
  static int& counter() {
    static int next = 0;
    return next;
  }
  std::string name_;
  std::string subnet_;
  bool made_ = false;
};

}  // namespace testing_support
