// The bounds on announcers: ten datagrams per source in each one-second window, and
// one answer per announcer every two seconds.
#include "engine/discovery/announcement_limits.h"

#include <gtest/gtest.h>

namespace localsend {
namespace {

constexpr SteadyNanos ms = kMillisecond;

TEST(AnnouncementRate, TheEleventhDatagramOfAWindowIsDroppedAndANewWindowStartsAfterASecond) {
  AnnouncementRate rate;
  const std::uint32_t source = 0x0AD50002;
  const SteadyNanos start = 5000 * ms;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rate.allow(source, start + i * ms)) << i;
  EXPECT_FALSE(rate.allow(source, start + 10 * ms));
  EXPECT_TRUE(rate.allow(source + 1, start + 11 * ms)) << "other sources count on their own";
  EXPECT_FALSE(rate.allow(source, start + 999 * ms));
  // A new window begins with this datagram as its first of ten.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rate.allow(source, start + 1000 * ms + i * ms)) << i;
  EXPECT_FALSE(rate.allow(source, start + 1500 * ms));
}

TEST(AnnouncementRate, AFloodFromManySourcesIsPrunedAndStillLimited) {
  AnnouncementRate rate;
  for (std::uint32_t source = 1; source <= 300; ++source) EXPECT_TRUE(rate.allow(source, 1000 * ms));
  // Pruning drops only windows that are over; a source still in its window keeps its count.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(rate.allow(7, 1500 * ms));
  EXPECT_FALSE(rate.allow(7, 1600 * ms));
  EXPECT_TRUE(rate.allow(8, 2100 * ms));
}

TEST(AnswerSpacing, OneAnswerPerAnnouncerEveryTwoSeconds) {
  struct Case {
    SteadyNanos second;
    bool answered;
  };
  for (Case c : {Case{1500 * ms, false}, Case{1999 * ms, false}, Case{2000 * ms, true}, Case{2500 * ms, true}}) {
    SCOPED_TRACE(c.second);
    TextLimit spacing(kAnswerSpacing);
    EXPECT_TRUE(spacing.take("10.213.0.2", 3000 * ms));
    EXPECT_EQ(spacing.take("10.213.0.2", 3000 * ms + c.second), c.answered);
    EXPECT_TRUE(spacing.take("10.213.0.3", 3000 * ms + 1 * ms));
  }
}

}  // namespace
}  // namespace localsend
