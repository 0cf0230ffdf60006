/*
 * Decides from the time handed in what a round does, moving a due time on only when its work is
 * planned.
 */
#include "engine/service/round_schedule.h"

namespace localsend {
namespace {

// Comparing before adding keeps an interval of kNever from overflowing.
SteadyNanos after(SteadyNanos now, SteadyNanos interval) { return interval >= kNever - now ? kNever : now + interval; }

}  // namespace

RoundPlan RoundSchedule::plan(SteadyNanos now, bool networkChanged) {
  RoundPlan plan;
  plan.tick = now >= nextTick_;
  // Counted from now, not from the missed due time, so a late round is not followed by a burst of
  // ticks.
  if (plan.tick) nextTick_ = after(now, timings_.tickInterval);
  plan.pass = networkChanged || now >= nextPass_;
  if (plan.pass) nextPass_ = after(now, timings_.passInterval);
  return plan;
}

}  // namespace localsend
