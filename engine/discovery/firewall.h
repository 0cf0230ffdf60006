// What the host firewall says about this device's server, for the hint in the receive
// view, and the category of the network behind an interface as firewalld's zones give
// it. Linux reads firewalld's files (firewall_posix.cpp): never a process or a bus
// call on this path, so the permanent configuration is what is seen. Windows asks the
// Windows Firewall's policy (firewall_win.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/network.h"

namespace localsend {

struct FirewallState {
  bool probed = false;      // the firewall's state could be read
  bool firewallOn = false;  // it is on (Linux: firewalld runs)
  bool allowRule = false;   // Linux: TCP port 53317 is open in the default zone;
                            // Windows: an enabled inbound rule allows this program
  bool blockRule = false;   // Windows: an enabled inbound rule blocks this program;
                            // firewalld has no per-program rules: always false
  bool operator==(const FirewallState&) const = default;
};

// All flags false when the firewall cannot be asked (Linux: firewalld does not run).
// The rules of firewalld are per port, not per program, so Linux ignores
// executablePath; Windows looks for rules naming it.
FirewallState probeFirewall(const std::u16string& executablePath);

// Where firewalld keeps its files; tests point them at a folder of their own.
struct FirewalldFiles {
  std::filesystem::path config = "/etc/firewalld";
  std::filesystem::path defaults = "/usr/lib/firewalld";
};

// Whether a firewalld process runs (from /proc, without starting anything).
bool firewalldRuns();
// The zone an interface is bound to in a zone file, else the default zone.
std::string zoneOfInterface(const FirewalldFiles& files, std::string_view interfaceName);
std::string defaultZone(const FirewalldFiles& files);
// Whether zone opens TCP port, directly or through one of its services. False
// also when the zone cannot be read (readable then false).
bool zoneOpensTcpPort(const FirewalldFiles& files, const std::string& zone, int port, bool* readable);
// public, external, dmz, block, drop -> public; home, work, internal, trusted ->
// private; any other zone -> unknown.
NetworkCategory categoryOfZone(std::string_view zone);
FirewallState probeFirewallFiles(const FirewalldFiles& files, bool running, int port);

}  // namespace localsend
