// The request rate limit walked with explicit times: a window opens with an address's
// first request, twenty fit in it, and a crowd of addresses never pushes out a window
// that is still running.
#include <gtest/gtest.h>

#include <string>

#include "engine/receive/rate_limit.h"

namespace localsend {
namespace {

constexpr SteadyNanos kRateStart = 5000 * kSecond;
constexpr SteadyNanos kRateWindow = kSecond;

TEST(RateLimiter, TwentyRequestsInAWindowThatOpensWithTheFirst) {
  RateLimiter limiter(kRateWindow);
  struct Case {
    const char* what;
    const char* peer;
    SteadyNanos at;
    int requests;  // made one after another at the same time
    int allowed;   // how many of them pass
  };
  const Case cases[] = {
      {"the first opens the window", "10.0.0.1", kRateStart, 1, 1},
      {"nineteen more within it", "10.0.0.1", kRateStart + kRateWindow / 2, 19, 19},
      {"the twenty-first", "10.0.0.1", kRateStart + kRateWindow / 2, 1, 0},
      {"to the end of the window", "10.0.0.1", kRateStart + kRateWindow - 1, 3, 0},
      {"another address has its own", "10.0.0.2", kRateStart + kRateWindow - 1, 20, 20},
      {"a new window at its end", "10.0.0.1", kRateStart + kRateWindow, 21, 20},
      {"which opened with that request", "10.0.0.1", kRateStart + 2 * kRateWindow - 1, 1, 0},
      {"long after", "10.0.0.1", kRateStart + 100 * kRateWindow, 20, 20},
  };
  for (const Case& c : cases) {
    int allowed = 0;
    for (int i = 0; i < c.requests; ++i) allowed += limiter.allow(c.peer, c.at) ? 1 : 0;
    EXPECT_EQ(allowed, c.allowed) << c.what;
  }
}

TEST(RateLimiter, ManyAddressesPruneOnlyWindowsThatRanOut) {
  RateLimiter limiter(kRateWindow);
  for (int i = 0; i < RateLimiter::kLimit; ++i) ASSERT_TRUE(limiter.allow("10.0.0.1", kRateStart));
  const int many = static_cast<int>(RateLimiter::kPruneAbove) + 50;
  for (int i = 0; i < many; ++i) ASSERT_TRUE(limiter.allow("10.1." + std::to_string(i), kRateStart + 1));
  // The busy address keeps its full window however many others came.
  EXPECT_FALSE(limiter.allow("10.0.0.1", kRateStart + kRateWindow / 2));
  EXPECT_EQ(limiter.addresses(), static_cast<std::size_t>(many) + 1);
  // Once every window ran out, the next request leaves only its own.
  EXPECT_TRUE(limiter.allow("10.2.0.1", kRateStart + 3 * kRateWindow));
  EXPECT_EQ(limiter.addresses(), 1u);
}

}  // namespace
}  // namespace localsend
