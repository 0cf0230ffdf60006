#include "cli/usable_networks.h"

#include "engine/discovery/interfaces.h"

namespace ferrolan_cli {

std::vector<localsend::Network> usableNetworks(bool receiving) {
  std::vector<localsend::Network> networks;
  for (const localsend::NetworkInterface& interface : localsend::listInterfaces()) {
    if (!localsend::isUsable(interface)) continue;
    localsend::Network network;
    static_cast<localsend::NetworkInterface&>(network) = interface;
    network.receiving = receiving;
    networks.push_back(network);
  }
  return networks;
}

}  // namespace ferrolan_cli
