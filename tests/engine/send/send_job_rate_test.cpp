#include "engine/send/transfer_rate.h"

#include <gtest/gtest.h>

namespace localsend {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(TransferRate, RateComesFromSamplesSpanningMoreThanAThirdOfASecond) {
  TransferRate rate;
  EXPECT_EQ(rate.add(0, 0), 0.0);
  EXPECT_EQ(rate.add(300 * kMs, 900), 0.0) << "exactly 0.3 s tells nothing yet";
  EXPECT_DOUBLE_EQ(rate.add(500 * kMs, 1000), 2000.0);
  EXPECT_DOUBLE_EQ(rate.add(1000 * kMs, 1000), 1000.0);
}

TEST(TransferRate, SamplesOlderThanThreeSecondsLeaveOnlyWhileThreeAreKept) {
  TransferRate rate;
  rate.add(0, 0);
  // Two samples: the old one stays however old it is.
  EXPECT_DOUBLE_EQ(rate.add(4000 * kMs, 4000), 1000.0);
  // A third: the one from more than 3 s ago goes, so the rate is the last half second's.
  EXPECT_DOUBLE_EQ(rate.add(4500 * kMs, 14000), 20000.0);
}

}  // namespace
}  // namespace localsend
