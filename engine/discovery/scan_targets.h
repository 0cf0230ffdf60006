// The addresses a subnet scan asks: on each given network, the other hosts of the
// /24 around the own address that also lie inside the network's own prefix, less the
// subnet and broadcast addresses of a smaller prefix. So a /16 is scanned only next
// to the own address and a /30 only at its one neighbour; nothing beyond the given
// networks is ever asked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/network.h"

namespace localsend {

struct ScanTarget {
  std::uint32_t address = 0;       // host order
  std::uint32_t localAddress = 0;  // the own address on that network
  std::int32_t ifIndex = 0;
};

// After a network that brings the count past this, no further network is taken.
inline constexpr std::size_t kScanTargetBound = 1016;

std::vector<ScanTarget> scanTargets(const std::vector<Network>& networks);

}  // namespace localsend
