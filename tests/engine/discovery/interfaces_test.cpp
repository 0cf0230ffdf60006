// Network identity from the route and neighbour tables, the id it gives, and the
// interface lists of FERROLAN_INTERFACES.
#include "engine/discovery/interfaces.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/discovery/interfaces_proc.h"
#include "engine/http/address.h"

namespace localsend {
namespace {

// Feeds fixed route and neighbour tables to the parsers and follows one chain: an interface's
// default gateway, that gateway's hardware address, the seed text made from it, and the id made
// from the seed. Addresses in the route table are hexadecimal with their bytes reversed: 0100A8C0
// reads C0 A8 00 01, which is 192.168.0.1. The first eth0 row is a plain network route, and eth1's
// default route precedes eth0's, so a lookup must match both destination and interface.
const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
const char* kNeighbours =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "192.168.0.1      0x1         0x2         AA:BB:CC:00:11:22     *        eth0\n"
    "192.168.1.1      0x1         0x0         00:00:00:00:00:00     *        eth1\n";

TEST(Interfaces, DefaultGatewayAndItsHardwareAddress) {
  EXPECT_EQ(defaultGatewayOf(kRoutes, "eth0"), parseAddress("192.168.0.1"));
  EXPECT_EQ(defaultGatewayOf(kRoutes, "eth1"), parseAddress("192.168.1.1"));
  EXPECT_EQ(defaultGatewayOf(kRoutes, "eth2"), 0u);
  // Lines with too few fields give 0, the same answer as an interface without a default route.
  EXPECT_EQ(defaultGatewayOf("garbage\n\t\n", "eth0"), 0u);
  EXPECT_EQ(hardwareAddressOf(kNeighbours, parseAddress("192.168.0.1"), "eth0"), "aa:bb:cc:00:11:22");
  // The address is in the table, but on eth0; an entry counts only for its own interface.
  EXPECT_EQ(hardwareAddressOf(kNeighbours, parseAddress("192.168.0.1"), "eth1"), "");
  // An incomplete entry does not count.
  EXPECT_EQ(hardwareAddressOf(kNeighbours, parseAddress("192.168.1.1"), "eth1"), "");
}

TEST(Interfaces, NetworkIdComesFromTheGatewayElseFromTheNetwork) {
  EXPECT_EQ(networkSeed(kRoutes, kNeighbours, "eth0", parseAddress("192.168.0.9"), 24), "gateway aa:bb:cc:00:11:22");
  // A gateway whose hardware address is not known, and no gateway at all.
  EXPECT_EQ(networkSeed(kRoutes, kNeighbours, "eth1", parseAddress("192.168.1.9"), 24), "network eth1 192.168.1.0/24");
  EXPECT_EQ(networkSeed(kRoutes, kNeighbours, "eth2", parseAddress("10.9.8.7"), 16), "network eth2 10.9.0.0/16");

  const std::string id = networkIdFrom("gateway aa:bb:cc:00:11:22");
  EXPECT_TRUE(std::regex_match(id, std::regex("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}")))
      << id;
  EXPECT_EQ(id, networkIdFrom("gateway aa:bb:cc:00:11:22"));
  // Only the last digit of the hardware address differs, and that alone must change the id.
  EXPECT_NE(id, networkIdFrom("gateway aa:bb:cc:00:11:23"));
}

// Names are compared whole, with the spaces around them dropped: " lab0 " matches lab0, while
// lab01 does not. Empty entries match nothing, not even an empty name.
TEST(Interfaces, NamedInList) {
  EXPECT_TRUE(namedIn("lab0", "lab0"));
  EXPECT_TRUE(namedIn("eth0, lab0 ,wlan0", "lab0"));
  EXPECT_FALSE(namedIn("lab01", "lab0"));
  EXPECT_FALSE(namedIn("", "lab0"));
  EXPECT_FALSE(namedIn(",,", ""));
}

// The parts of isUsable told apart; FERROLAN_INTERFACES turns "no hardware" into
// "not named".
TEST(Interfaces, EveryInterfaceLeftOutHasItsReason) {
  struct Case {
    const char* address;
    bool loopback;
    bool hardware;
    std::int32_t type;
    bool namesGiven;
    LeftOutBecause expected;
  };
  const Case cases[] = {
      {"10.0.0.5", false, true, kEthernetType, false, LeftOutBecause::usable},
      {"10.0.0.5", false, false, kWirelessType, true, LeftOutBecause::usable},
      {"127.0.0.1", true, false, kLoopbackType, false, LeftOutBecause::loopback},
      {"127.0.1.1", false, true, kEthernetType, false, LeftOutBecause::loopback},
      {"169.254.3.4", false, true, kEthernetType, false, LeftOutBecause::linkLocal},
      {"172.17.0.1", false, false, kEthernetType, false, LeftOutBecause::noHardware},
      {"172.17.0.1", false, false, kEthernetType, true, LeftOutBecause::notNamed},
  };
  for (const Case& c : cases) {
    NetworkInterface nic;
    nic.address = parseAddress(c.address);
    nic.loopback = c.loopback;
    nic.hardware = c.hardware;
    nic.type = c.type;
    EXPECT_EQ(leftOutBecause(nic, c.namesGiven), c.expected) << c.address << " " << c.namesGiven;
  }
}

}  // namespace
}  // namespace localsend
