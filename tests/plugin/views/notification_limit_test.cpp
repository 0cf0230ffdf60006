// The limit on notifications that devices nearby cause, walked with explicit times.
#include "plugin/views/notification_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace localsend {
namespace {

constexpr SteadyNanos kStart = 1000 * kSecond;

TEST(PeerNotificationLimit, AllowsTwoPerAddressAndFiveInAllInAnySixtySeconds) {
  struct Ask {
    const char* address;
    SteadyNanos at;  // after kStart
    bool allowed;
  };
  const std::vector<Ask> asks = {
      {"10.0.0.1", 0, true},
      {"10.0.0.1", 1 * kSecond, true},
      {"10.0.0.1", 2 * kSecond, false},  // a third from one address
      {"10.0.0.2", 3 * kSecond, true},
      {"10.0.0.3", 4 * kSecond, true},
      {"10.0.0.4", 5 * kSecond, true},
      {"10.0.0.5", 6 * kSecond, false},  // a sixth in all, from a fresh address
      {"10.0.0.6", 59 * kSecond, false},
      {"10.0.0.6", 60 * kSecond, true},   // the first has left the window
      {"10.0.0.1", 60 * kSecond, false},  // five in all again
      {"10.0.0.1", 61 * kSecond, true},   // its second has left the window too
      {"10.0.0.8", 62 * kSecond, false},
      {"10.0.0.7", 200 * kSecond, true},  // long after, all is forgotten
      {"10.0.0.7", 200 * kSecond, true},
  };
  PeerNotificationLimit limit;
  for (const Ask& ask : asks) {
    EXPECT_EQ(limit.allow(ask.address, kStart + ask.at), ask.allowed)
        << ask.address << " at " << ask.at / kSecond << " s";
  }
}

// A flood from a new address every half second for a minute: only five get through.
TEST(PeerNotificationLimit, AFloodFromRotatingAddressesGetsFiveAMinute) {
  PeerNotificationLimit limit;
  int allowed = 0;
  for (int i = 0; i < 240; ++i) {
    const std::string address = "10.0.1." + std::to_string(i % 90);
    if (limit.allow(address, kStart + i * kSecond / 2)) ++allowed;
  }
  EXPECT_EQ(allowed, 10);  // two minutes of flood
}

}  // namespace
}  // namespace localsend
