// The subnet rule on host-order addresses.
#include "engine/http/address.h"

namespace localsend {

std::uint32_t subnetMask(std::int32_t prefixLength) {
  // Both ends are handled apart because shifting a 32-bit value by 32 is undefined. A prefix of 24
  // shifts by 8 and gives 0xFFFFFF00.
  if (prefixLength <= 0) return 0;
  if (prefixLength >= 32) return ~std::uint32_t{0};
  return ~std::uint32_t{0} << (32 - prefixLength);
}

bool sameSubnet(std::uint32_t a, std::uint32_t b, std::int32_t prefixLength) {
  std::uint32_t mask = subnetMask(prefixLength);
  return (a & mask) == (b & mask);
}

}  // namespace localsend
