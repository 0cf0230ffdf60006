// Which interfaces take part and where receiving is allowed, as one table.
#include <gtest/gtest.h>

#include "engine/core/network.h"
#include "engine/http/address.h"

namespace localsend {
namespace {

NetworkInterface interfaceOf(const char* address, std::int32_t type, bool hardware, NetworkCategory category,
                             const char* id = "{net}") {
  NetworkInterface i;
  i.address = parseAddress(address);
  i.addressText = address;
  i.type = type;
  i.hardware = hardware;
  i.loopback = type == kLoopbackType;
  i.category = category;
  i.networkId = id;
  return i;
}

TEST(NetworkRules, UsableAndReceivingAllowed) {
  using C = NetworkCategory;
  struct Case {
    const char* what;
    NetworkInterface nic;
    bool usable;
    // Passed for each row, private ones included, where the category already permits receiving and
    // the list changes nothing.
    bool onPublicAllowed;  // with "{net}" in the allowed list
    bool onNothing;        // neither all networks nor an allowed list
    bool onAll;            // receiving on all networks
  };
  // Neighbouring rows differ in little, so a failure points at one rule. Type 6 needs the hardware
  // flag to be usable, type 71 does not. A type 71 interface without the flag may receive even on
  // a public network with no list, while the one with the flag needs its id listed. An unknown
  // category is treated like a public one.
  const Case table[] = {
      {"private wired", interfaceOf("192.168.1.7", 6, true, C::private_), true, true, true, true},
      {"domain wired", interfaceOf("10.1.1.1", 6, true, C::domain), true, true, true, true},
      {"public wired, id allowed", interfaceOf("10.1.1.1", 6, true, C::public_), true, true, false, true},
      {"unknown wired, id allowed", interfaceOf("10.1.1.1", 6, true, C::unknown), true, true, false, true},
      {"public wired without id", interfaceOf("10.1.1.1", 6, true, C::public_, ""), true, false, false, true},
      {"wired not hardware", interfaceOf("10.1.1.1", 6, false, C::private_), false, false, false, false},
      {"wireless not hardware", interfaceOf("10.1.1.1", 71, false, C::public_), true, true, true, true},
      {"wireless hardware on public", interfaceOf("10.1.1.1", 71, true, C::public_), true, true, false, true},
      {"link-local", interfaceOf("169.254.3.4", 6, true, C::private_), false, false, false, false},
      {"loopback range", interfaceOf("127.0.0.2", 6, true, C::private_), false, false, false, false},
      {"no address", interfaceOf("0.0.0.0", 6, true, C::private_), false, false, false, false},
      {"loopback type", interfaceOf("192.168.1.7", 24, true, C::private_), false, false, false, false},
      {"169.253 is fine", interfaceOf("169.253.0.1", 6, true, C::private_), true, true, true, true},
  };
  const std::set<std::string> allowed{"{net}"};
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isUsable(c.nic), c.usable);
    EXPECT_EQ(receivingAllowed(c.nic, false, allowed), c.onPublicAllowed);
    EXPECT_EQ(receivingAllowed(c.nic, false, {}), c.onNothing);
    // Receiving on all networks lifts the category and id conditions but not usability: the
    // unusable rows stay false here too.
    EXPECT_EQ(receivingAllowed(c.nic, true, {}), c.onAll);
  }
}

// Ids are compared as whole strings, so a change of case or missing braces makes a different
// network.
TEST(NetworkRules, AllowedIdsMatchExactly) {
  NetworkInterface i = interfaceOf("10.1.1.1", 6, true, NetworkCategory::public_, "{abc}");
  EXPECT_FALSE(receivingAllowed(i, false, {"{ABC}"}));
  EXPECT_FALSE(receivingAllowed(i, false, {"abc"}));
  EXPECT_TRUE(receivingAllowed(i, false, {"{abc}"}));
}

}  // namespace
}  // namespace localsend
