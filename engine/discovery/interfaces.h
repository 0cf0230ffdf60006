// The machine's IPv4 addresses on interfaces that are up, with the identity of
// the network behind each. The engine calls listInterfaces on every network pass;
// nothing is cached between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/network.h"

namespace localsend {

// In the system's interface order, and within an interface in address order.
// Empty when the system cannot list its addresses. When FERROLAN_INTERFACES is set
// (even empty), exactly the interfaces it names (comma-separated) count as hardware.
// The category is unknown unless firewalld assigns the interface a zone.
std::vector<NetworkInterface> listInterfaces();

// Why an interface of the machine is not among the usable ones (usable when it is).
enum class LeftOutBecause : std::int32_t {
  usable = 0,
  loopback = 1,    // the loopback, or a 127/8 address
  notNamed = 2,    // FERROLAN_INTERFACES is set and does not name it
  noHardware = 3,  // virtual (a bridge, a tunnel, a veth) and not wireless
  down = 4,        // not up and running
  noIPv4 = 5,      // up, but without an IPv4 address
  linkLocal = 6,   // only a 169.254/16 (or 0.0.0.0) address
};

// One interface as the system lists it, IPv4 or not, up or not.
struct SeenInterface {
  std::string name;
  std::string addressText;  // its first IPv4 address; empty when it has none
  LeftOutBecause why = LeftOutBecause::usable;
};

// Every interface the system lists, in its order, with why each is left out, so a
// program that finds no usable network can say what it saw. The Windows layer lists
// only the interfaces listInterfaces gives (none down or without IPv4).
std::vector<SeenInterface> seenInterfaces();

// The reason for one record of listInterfaces, by the rule of isUsable; namesGiven:
// FERROLAN_INTERFACES is set.
LeftOutBecause leftOutBecause(const NetworkInterface& nic, bool namesGiven);

// The network id made from a seed (the gateway's hardware address, or the interface
// and its network): a braced, lower-case GUID form of the seed's SHA-256.
std::string networkIdFrom(std::string_view seed);

}  // namespace localsend
