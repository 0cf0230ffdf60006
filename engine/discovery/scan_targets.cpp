#include "engine/discovery/scan_targets.h"

#include "engine/http/address.h"

namespace localsend {
namespace {

// Inside a prefix smaller than the /24 (a /25 to a /30) the first and last address
// name the subnet and its broadcast, not hosts; /31 and /32 have no such addresses.
bool isNetworkOrBroadcast(std::uint32_t candidate, std::int32_t prefixLength) {
  if (prefixLength <= 24 || prefixLength >= 31) return false;
  const std::uint32_t hostMask = ~subnetMask(prefixLength);
  const std::uint32_t host = candidate & hostMask;
  return host == 0 || host == hostMask;
}

}  // namespace

std::vector<ScanTarget> scanTargets(const std::vector<Network>& networks) {
  std::vector<ScanTarget> targets;
  for (const Network& network : networks) {
    if (network.address == 0) continue;
    const std::uint32_t base = network.address & 0xFFFFFF00u;
    for (std::uint32_t host = 1; host <= 254; ++host) {
      const std::uint32_t candidate = base + host;
      if (candidate == network.address) continue;
      if (!sameSubnet(candidate, network.address, network.prefixLength)) continue;
      if (isNetworkOrBroadcast(candidate, network.prefixLength)) continue;
      targets.push_back(ScanTarget{candidate, network.address, network.index});
    }
    if (targets.size() > kScanTargetBound) break;
  }
  return targets;
}

}  // namespace localsend
