#include "cli/usable_networks.h"

#include "engine/discovery/interfaces.h"

namespace ferrolan_cli {

std::vector<localsend::Network> usableNetworks(bool receiving) {
  return localsend::engineNetworks(localsend::listInterfaces(), receiving, true, {});
}

}  // namespace ferrolan_cli
