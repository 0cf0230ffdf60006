// Which addresses a subnet scan asks: only the own /24, inside the own prefix, on the
// given networks, and never the own address.
#include "engine/discovery/scan_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/http/address.h"

namespace localsend {
namespace {

// Builds Network records by hand and compares the targets that scanTargets derives from them, so
// no real adapter is involved. The address is parsed from its text, which keeps the two fields in
// agreement. One test varies the prefix of a single network, the next passes several networks to
// reach the bound on the number of targets, and the last passes none.
Network networkAt(const char* address, std::int32_t prefixLength, std::int32_t index = 2) {
  Network network;
  network.index = index;
  network.addressText = address;
  network.address = parseAddress(address);
  network.prefixLength = prefixLength;
  return network;
}

TEST(ScanTargets, OnlyTheOwnTwentyFourInsideTheOwnPrefix) {
  struct Case {
    const char* address;
    std::int32_t prefixLength;
    std::size_t count;
    const char* first;
    const char* last;
  };
  // A /24 holds 256 addresses; without the first, the last and the own one, 253 remain, and
  // shorter prefixes are held to that. The /25 around .130 spans .128 to .255, so 126 hosts less
  // the own one give 125. A /31 has no addresses to set aside, so the other one of the pair stays.
  const Case cases[] = {
      {"10.213.7.9", 24, 253, "10.213.7.1", "10.213.7.254"},     {"10.213.7.9", 16, 253, "10.213.7.1", "10.213.7.254"},
      {"10.213.7.9", 8, 253, "10.213.7.1", "10.213.7.254"},      {"10.213.7.1", 24, 253, "10.213.7.2", "10.213.7.254"},
      {"10.213.7.130", 25, 125, "10.213.7.129", "10.213.7.254"}, {"10.213.7.5", 30, 1, "10.213.7.6", "10.213.7.6"},
      {"10.213.7.6", 30, 1, "10.213.7.5", "10.213.7.5"},         {"10.213.7.1", 30, 1, "10.213.7.2", "10.213.7.2"},
      {"10.213.7.4", 31, 1, "10.213.7.5", "10.213.7.5"},         {"10.213.7.9", 32, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + "/" + std::to_string(c.prefixLength));
    // Index 7 differs from the default 2, so the ifIndex check shows that the value is carried
    // over.
    Network network = networkAt(c.address, c.prefixLength, 7);
    std::vector<ScanTarget> targets = scanTargets({network});
    ASSERT_EQ(targets.size(), c.count);
    for (const ScanTarget& target : targets) {
      EXPECT_NE(target.address, network.address);
      EXPECT_EQ(target.address & 0xFFFFFF00u, network.address & 0xFFFFFF00u);
      EXPECT_EQ(target.localAddress, network.address);
      EXPECT_EQ(target.ifIndex, 7);
    }
    // Without targets, front() and back() would be undefined, and first and last are null.
    if (c.count == 0) continue;
    EXPECT_EQ(addressText(targets.front().address), c.first);
    EXPECT_EQ(addressText(targets.back().address), c.last);
  }
}

TEST(ScanTargets, NetworksAreTakenInOrderUntilTheBoundIsPassed) {
  std::vector<Network> networks;
  for (int i = 0; i < 6; ++i) networks.push_back(networkAt(("10.213." + std::to_string(i) + ".1").c_str(), 24, i + 1));
  std::vector<ScanTarget> targets = scanTargets(networks);
  // Four networks make 1012 targets, within the bound, so the fifth is taken whole;
  // after it the bound is passed and the sixth is left out.
  ASSERT_EQ(targets.size(), 5u * 253);
  EXPECT_EQ(addressText(targets.front().address), "10.213.0.2");
  EXPECT_EQ(addressText(targets.back().address), "10.213.4.254");
  EXPECT_EQ(targets.back().ifIndex, 5);
}

TEST(ScanTargets, NoNetworksNoTargets) { EXPECT_TRUE(scanTargets({}).empty()); }

}  // namespace
}  // namespace localsend
