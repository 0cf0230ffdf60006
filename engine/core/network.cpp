// Which interfaces take part, and on which of them receiving is allowed.
#include "engine/core/network.h"

#include <algorithm>

namespace localsend {
bool onLoopback(const NetworkInterface& nic) { return nic.loopback || (nic.address >> 24) == 127; }

// The upper 16 bits of 169.254.x.x are 0xA9 (169) and 0xFE (254).
bool withoutGivenAddress(const NetworkInterface& nic) { return nic.address == 0 || (nic.address >> 16) == 0xA9FE; }

bool isUsable(const NetworkInterface& nic) {
  return !onLoopback(nic) && !withoutGivenAddress(nic) && (nic.hardware || nic.type == kWirelessType);
}

bool receivingAllowed(const NetworkInterface& nic, bool receiveOnAllNetworks,
                      const std::set<std::string>& allowedNetworks) {
  // Tested before receiveOnAllNetworks, so that choice cannot open a loopback or link-local
  // address.
  if (!isUsable(nic)) return false;
  if (receiveOnAllNetworks) return true;
  // Wireless adapters that are not marked hardware (some USB sticks) are trusted as
  // the system's own wireless.
  if (nic.type == kWirelessType && !nic.hardware) return true;
  if (nic.category == NetworkCategory::private_ || nic.category == NetworkCategory::domain) {
    return true;
  }
  // Public and unknown networks end up here. The empty id is ruled out first, so an interface
  // without an id matches nothing, even if the set holds an empty entry.
  return !nic.networkId.empty() && allowedNetworks.count(nic.networkId) != 0;
}

std::vector<Network> engineNetworks(const std::vector<NetworkInterface>& interfaces, bool receive,
                                    bool receiveOnAllNetworks, const std::set<std::string>& allowedNetworks) {
  std::vector<Network> networks;
  for (const NetworkInterface& nic : interfaces) {
    if (!isUsable(nic)) continue;
    Network network;
    static_cast<NetworkInterface&>(network) = nic;
    // A network that may not receive stays in the list with the flag off.
    network.receiving = receive && receivingAllowed(nic, receiveOnAllNetworks, allowedNetworks);
    networks.push_back(std::move(network));
  }
  return networks;
}

// Taken by value, so sorting leaves the caller's lists alone. Duplicates count: {a, a, b} differs
// from {a, b}.
bool sameAddresses(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

}  // namespace localsend
