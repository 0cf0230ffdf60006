// The one-per-interval table walked with explicit times: one accepted event per key
// (a sender's text, an announcer's answer) within the interval from the last one
// taken, and a crowd of keys never pushes out one still within its interval.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/text_limit.h"

namespace localsend {
namespace {

constexpr SteadyNanos kLimitStart = 3000 * kSecond;

TEST(TextLimit, OneTextPerAddressWithinTheIntervalFromTheLastOneTaken) {
  constexpr SteadyNanos kInterval = 5 * kSecond;
  TextLimit limit(kInterval);
  struct Case {
    const char* what;
    const char* peer;
    SteadyNanos at;
    bool taken;
  };
  const Case cases[] = {
      {"the first", "10.0.0.1", kLimitStart, true},
      {"another address at once", "10.0.0.2", kLimitStart, true},
      {"again within the interval", "10.0.0.1", kLimitStart + kSecond, false},
      {"refused ones do not restart it", "10.0.0.1", kLimitStart + kInterval - 1, false},
      {"the interval after the first", "10.0.0.1", kLimitStart + kInterval, true},
      {"and again counted from there", "10.0.0.1", kLimitStart + 2 * kInterval - 1, false},
      {"the other address, later", "10.0.0.2", kLimitStart + 3 * kInterval, true},
  };
  for (const Case& c : cases) EXPECT_EQ(limit.take(c.peer, c.at), c.taken) << c.what;
}

TEST(TextLimit, ManyAddressesDoNotPushOutOnesStillWithinTheirInterval) {
  constexpr SteadyNanos kInterval = 5 * kSecond;
  TextLimit limit(kInterval);
  const int many = static_cast<int>(TextLimit::kPruneAbove) + 50;
  for (int i = 0; i < many; ++i) ASSERT_TRUE(limit.take("10.1." + std::to_string(i), kLimitStart));
  // Past the bound the table is pruned on every take, but only of intervals that ran out.
  EXPECT_TRUE(limit.take("10.2.0.1", kLimitStart + kSecond));
  EXPECT_FALSE(limit.take("10.1.0", kLimitStart + 2 * kSecond));
  EXPECT_FALSE(limit.take("10.1." + std::to_string(many - 1), kLimitStart + 2 * kSecond));
  EXPECT_TRUE(limit.take("10.1.7", kLimitStart + kInterval));
}

}  // namespace
}  // namespace localsend
