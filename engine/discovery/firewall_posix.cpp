// Whether firewalld runs, told by the process table in /proc, and the probe of the
// port the receiver listens on first through firewalld's files.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/discovery/firewall.h"

namespace localsend {

bool firewalldRuns() {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(it->path() / "comm");
    std::string command;
    if (std::getline(comm, command) && command == "firewalld") return true;
  }
  return false;
}

FirewallState probeFirewall(const std::u16string& /*executablePath*/) {
  constexpr int kServerPort = 53317;
  return probeFirewallFiles(FirewalldFiles(), firewalldRuns(), kServerPort);
}

}  // namespace localsend
