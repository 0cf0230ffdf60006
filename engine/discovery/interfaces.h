// The machine's IPv4 addresses on interfaces that are up, with the identity of
// the network behind each. The engine calls listInterfaces on every network pass;
// nothing is cached between calls.
#pragma once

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

// The network id made from a seed (the gateway's hardware address, or the interface
// and its network): a braced, lower-case GUID form of the seed's SHA-256.
std::string networkIdFrom(std::string_view seed);

}  // namespace localsend
