// The subnet rule on host-order addresses.
#include "engine/http/address.h"

namespace localsend {

bool sameSubnet(std::uint32_t a, std::uint32_t b, std::int32_t prefixLength) {
  if (prefixLength <= 0) return true;
  if (prefixLength >= 32) return a == b;
  std::uint32_t mask = ~std::uint32_t{0} << (32 - prefixLength);
  return (a & mask) == (b & mask);
}

}  // namespace localsend
