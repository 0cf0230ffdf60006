#include "engine/discovery/scan_targets.h"

#include "engine/http/address.h"

namespace localsend {

std::vector<ScanTarget> scanTargets(const std::vector<Network>& networks) {
  std::vector<ScanTarget> targets;
  for (const Network& network : networks) {
    if (network.address == 0) continue;
    const std::uint32_t base = network.address & 0xFFFFFF00u;
    for (std::uint32_t host = 1; host <= 254; ++host) {
      const std::uint32_t candidate = base + host;
      if (candidate == network.address) continue;
      if (!sameSubnet(candidate, network.address, network.prefixLength)) continue;
      targets.push_back(ScanTarget{candidate, network.address, network.index});
    }
    if (targets.size() > kScanTargetBound) break;
  }
  return targets;
}

}  // namespace localsend
