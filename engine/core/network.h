// The records of the machine's IPv4 addresses and the networks behind them, and
// the rules on which of them the engine uses and receives on. The records are
// header-only: the receiver takes Network lists without linking the discovery.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace localsend {

enum class NetworkCategory : std::int32_t { unknown = 0, public_ = 1, private_ = 2, domain = 3 };

// One per IPv4 unicast address of an interface that is up.
struct NetworkInterface {
  std::int32_t index = 0;
  std::string name;
  std::string addressText;
  std::uint32_t address = 0;  // host byte order
  std::int32_t prefixLength = 24;
  std::int32_t type = 0;  // IANA ifType: 6 ethernet, 24 loopback, 71 wireless
  bool hardware = false;
  bool loopback = false;
  NetworkCategory category = NetworkCategory::unknown;
  std::string networkId;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case
  std::string networkName;
};

// An interface the engine uses, and whether this device accepts transfers on it.
struct Network : NetworkInterface {
  bool receiving = false;
};

inline constexpr std::int32_t kLoopbackType = 24;
inline constexpr std::int32_t kWirelessType = 71;
inline constexpr std::int32_t kEthernetType = 6;

// The loopback, or an address in 127/8.
bool onLoopback(const NetworkInterface& nic);
// 0.0.0.0 or a link-local 169.254/16 address: no network gave the interface one.
bool withoutGivenAddress(const NetworkInterface& nic);
// Neither of the above, and hardware or wireless.
bool isUsable(const NetworkInterface& nic);
// Usable, and: receiving everywhere was chosen, or a wireless interface that is
// not marked hardware, or a private or domain network, or an allowed network id.
bool receivingAllowed(const NetworkInterface& nic, bool receiveOnAllNetworks,
                      const std::set<std::string>& allowedNetworks);

// The usable interfaces in list order as the engine's networks, each receiving when
// receive is on and receivingAllowed says so.
std::vector<Network> engineNetworks(const std::vector<NetworkInterface>& interfaces, bool receive,
                                    bool receiveOnAllNetworks, const std::set<std::string>& allowedNetworks);

// Whether two lists of addresses hold the same addresses, in whatever order.
bool sameAddresses(std::vector<std::string> a, std::vector<std::string> b);

}  // namespace localsend
