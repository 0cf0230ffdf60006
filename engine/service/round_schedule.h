// When the rounds of a running engine tick the receiver and run a network pass. A
// round happens whenever its owner's loop wakes; the schedule decides from the time
// handed in what that round does, so every owner follows one rule and a test can
// walk it with any times.
#pragma once

#include "engine/core/clock.h"

namespace localsend {

struct RoundTimings {
  // 0: every round ticks (a loop that wakes about once a second); otherwise a round
  // ticks once this much has passed since the last tick.
  SteadyNanos tickInterval = 0;
  // A network pass at least this often; kNever: only when asked.
  SteadyNanos passInterval = 5 * kSecond;
};

struct RoundPlan {
  bool tick = false;
  bool pass = false;
};

class RoundSchedule {
 public:
  // firstTick and firstPass are when the first tick and the first pass fall due
  // (0: in the first round).
  RoundSchedule(RoundTimings timings, SteadyNanos firstTick, SteadyNanos firstPass)
      : timings_(timings), nextTick_(firstTick), nextPass_(firstPass) {}

  // The round at now: a tick when one is due, a pass when one is due or the
  // networks changed. What it plans falls due next one interval after now.
  RoundPlan plan(SteadyNanos now, bool networkChanged);

  SteadyNanos nextPass() const { return nextPass_; }

 private:
  RoundTimings timings_;
  SteadyNanos nextTick_;
  SteadyNanos nextPass_;
};

}  // namespace localsend
