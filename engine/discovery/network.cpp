// Which interfaces take part, and on which of them receiving is allowed.
#include "engine/discovery/network.h"

namespace localsend {
namespace {

bool addressQualifies(const NetworkInterface& interface) {
  const std::uint32_t a = interface.address;
  return !interface.loopback && a != 0 && (a >> 16) != 0xA9FE && (a >> 24) != 127;
}

}  // namespace

bool isUsable(const NetworkInterface& interface) {
  return addressQualifies(interface) && (interface.hardware || interface.type == kWirelessType);
}

bool receivingAllowed(const NetworkInterface& interface, bool receiveOnAllNetworks,
                      const std::set<std::string>& allowedNetworks) {
  if (!isUsable(interface)) return false;
  if (receiveOnAllNetworks) return true;
  // Wireless adapters that are not marked hardware (some USB sticks) are trusted as
  // the system's own wireless.
  if (interface.type == kWirelessType && !interface.hardware) return true;
  if (interface.category == NetworkCategory::private_ || interface.category == NetworkCategory::domain) {
    return true;
  }
  return !interface.networkId.empty() && allowedNetworks.count(interface.networkId) != 0;
}

std::vector<Network> engineNetworks(const std::vector<NetworkInterface>& interfaces, bool receive,
                                    bool receiveOnAllNetworks, const std::set<std::string>& allowedNetworks) {
  std::vector<Network> networks;
  for (const NetworkInterface& interface : interfaces) {
    if (!isUsable(interface)) continue;
    Network network;
    static_cast<NetworkInterface&>(network) = interface;
    network.receiving = receive && receivingAllowed(interface, receiveOnAllNetworks, allowedNetworks);
    networks.push_back(std::move(network));
  }
  return networks;
}

}  // namespace localsend
