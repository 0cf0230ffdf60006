// IPv4 address helpers for the receiver, the client and the discovery: all
// addresses are 32-bit values in host byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace localsend {

// True when a and b share the top prefixLength bits; any prefix of 0 or less
// matches everything, 32 or more needs equal addresses.
// The network part's mask of a prefix length: none at 0 or below, all at 32 or above.
std::uint32_t subnetMask(std::int32_t prefixLength);
bool sameSubnet(std::uint32_t a, std::uint32_t b, std::int32_t prefixLength);
// Dotted decimal form.
std::string addressText(std::uint32_t address);
// The value of a dotted IPv4 text; 0 when the text is not one (names are not resolved).
std::uint32_t parseAddress(std::string_view text);

}  // namespace localsend
