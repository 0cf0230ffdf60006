// The rounds' rule walked with explicit times: the plug-in's house loop (a tick in
// every round, a pass at once and then every 5 s), the receive command's loop (a tick
// each second and a pass every 5 s after the one it made at start), and a search's
// thread (ticks only, a pass only when asked).
#include "engine/service/round_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace localsend {
namespace {

constexpr SteadyNanos kMs = kMillisecond;

struct Round {
  SteadyNanos now;
  bool networkChanged;
  bool tick;
  bool pass;
};

struct Walk {
  std::string name;
  RoundTimings timings;
  SteadyNanos firstTick;
  SteadyNanos firstPass;
  std::vector<Round> rounds;
};

TEST(RoundSchedule, TicksAndPassesFallDueFromTheTimeHandedIn) {
  const SteadyNanos start = 100 * kSecond;
  const std::vector<Walk> walks = {
      {"house loop",
       {0, 5 * kSecond},
       0,
       0,
       {{0, false, true, true},
        {1000 * kMs, false, true, false},
        {4999 * kMs, false, true, false},
        {5000 * kMs, false, true, true},
        {5300 * kMs, false, true, false},
        // A change passes at once and moves the next pass on from there.
        {6000 * kMs, true, true, true},
        {10500 * kMs, false, true, false},
        {11000 * kMs, false, true, true}}},
      {"receive command",
       {kSecond, 5 * kSecond},
       start + kSecond,
       start + 5 * kSecond,
       {{start + 250 * kMs, false, false, false},
        {start + 1000 * kMs, false, true, false},
        {start + 1250 * kMs, true, false, true},
        {start + 1999 * kMs, false, false, false},
        {start + 2100 * kMs, false, true, false},
        {start + 5000 * kMs, false, true, false},
        {start + 5500 * kMs, false, false, false},
        {start + 6250 * kMs, false, true, true},
        {start + 11249 * kMs, false, true, false},
        {start + 11250 * kMs, false, false, true}}},
      {"search",
       {0, kNever},
       0,
       kNever,
       {{0, false, true, false},
        {kSecond, false, true, false},
        {1000000 * kSecond, false, true, false},
        {1000001 * kSecond, true, true, true},
        {2000000 * kSecond, false, true, false}}},
  };
  for (const Walk& walk : walks) {
    RoundSchedule schedule(walk.timings, walk.firstTick, walk.firstPass);
    for (const Round& round : walk.rounds) {
      const RoundPlan plan = schedule.plan(round.now, round.networkChanged);
      EXPECT_EQ(plan.tick, round.tick) << walk.name << " at " << round.now / kMs << " ms";
      EXPECT_EQ(plan.pass, round.pass) << walk.name << " at " << round.now / kMs << " ms";
    }
  }
}

}  // namespace
}  // namespace localsend
