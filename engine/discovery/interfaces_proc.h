// Readers of the kernel's routing and neighbour tables in their /proc/net text
// form, which give the default gateway of an interface and its hardware address.
// Pure functions over the text, so they are tested without the system's tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace localsend {

// The default gateway (host order) of interfaceName in /proc/net/route text; 0 when none.
std::uint32_t defaultGatewayOf(std::string_view routeText, std::string_view interfaceName);
// The lower-case hardware address of a complete entry for address on interfaceName in
// /proc/net/arp text; empty when unknown.
std::string hardwareAddressOf(std::string_view arpText, std::uint32_t address, std::string_view interfaceName);

// The seed of the network id: "gateway " + the gateway's hardware address when
// known, else "network " + interfaceName + " " + network address + "/" + prefix.
std::string networkSeed(std::string_view routeText, std::string_view arpText, std::string_view interfaceName,
                        std::uint32_t address, std::int32_t prefixLength);

// Whether interfaceName is named in a comma-separated list (blanks around names ignored).
bool namedIn(std::string_view list, std::string_view interfaceName);

}  // namespace localsend
