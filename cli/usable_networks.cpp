/*
 * Builds the network lists from the machine's interfaces: the usable ones, those a user named by
 * address, and those fit for announcing. User addresses are checked against the interface list the
 * caller passes in, so that check does not query the system itself.
 */
#include "cli/usable_networks.h"

#include "engine/discovery/interfaces.h"

namespace ferrolan_cli {

std::vector<localsend::Network> usableNetworks(bool receiving) {
  return localsend::engineNetworks(localsend::listInterfaces(), receiving, true, {});
}

bool ownNetworks(const std::vector<localsend::Network>& given, const std::vector<localsend::NetworkInterface>& machine,
                 std::vector<localsend::Network>* networks, std::string* error) {
  // After a failure the list still holds the networks matched before the bad address, so callers
  // must heed the result.
  networks->clear();
  for (const localsend::Network& wanted : given) {
    const localsend::NetworkInterface* found = nullptr;
    for (const localsend::NetworkInterface& nic : machine) {
      if (nic.address == wanted.address) {
        found = &nic;
        break;
      }
    }
    if (!found) {
      std::string known;
      for (const localsend::NetworkInterface& nic : machine) known += (known.empty() ? "" : ", ") + nic.addressText;
      *error = "--address " + wanted.addressText + ": not an address of this machine (" +
               (known.empty() ? std::string("it has none") : "it has " + known) + ")";
      return false;
    }
    localsend::Network network;
    // The cast assigns only the interface part of the network; the prefix and the receiving mark
    // are set separately below.
    static_cast<localsend::NetworkInterface&>(network) = *found;
    network.prefixLength = wanted.prefixLength;
    network.receiving = true;
    networks->push_back(network);
  }
  return true;
}

std::vector<localsend::Network> announcedNetworks(const std::vector<localsend::Network>& listening) {
  std::vector<localsend::Network> announced;
  for (const localsend::Network& network : listening)
    if (localsend::isUsable(network)) announced.push_back(network);
  return announced;
}

}  // namespace ferrolan_cli
