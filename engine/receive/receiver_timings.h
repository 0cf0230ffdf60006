// The times the receiver lives by. The defaults are the real values; tests shorten
// them through ReceiverTimings so that a deadline can be watched in seconds, never
// through anything else. Times are steady-clock nanoseconds (engine/core/clock.h).
#pragma once

#include "engine/core/clock.h"

namespace localsend {

struct ReceiverTimings {
  SteadyNanos firstRequest = 20 * kSecond;       // admission to the first request head
  SteadyNanos betweenRequests = 60 * kSecond;    // one request head to the next
  SteadyNanos smallBody = 5 * kSecond;           // a head to the end of its body, uploads aside
  SteadyNanos answerTime = 120 * kSecond;        // the user's time to accept or decline
  SteadyNanos answerFallback = 10 * kSecond;     // tick ends an unanswered session this late
  SteadyNanos answerPoll = 500 * kMillisecond;   // how often a waiting request looks at its socket
  SteadyNanos stall = 120 * kSecond;             // a receive with no new byte this long is incomplete
  SteadyNanos senderBlock = 15 * kSecond;        // refusal after a decline, no answer or two cancels
  SteadyNanos cancelMemory = 60 * kSecond;       // two cancels within this block the sender
  SteadyNanos reportInterval = 15 * kSecond;     // folder and space outcomes per address
  SteadyNanos textInterval = 5 * kSecond;        // one text message per address
  SteadyNanos allTextsWindow = 60 * kSecond;     // at most 20 texts from everyone within this
  SteadyNanos quickCancel = 5 * kSecond;         // a request its sender cancels this soon...
  SteadyNanos quickCancelBlock = 15 * kSecond;   // ...blocks its address (and certificate) this long
  SteadyNanos quickCancelWindow = 60 * kSecond;  // three such from anyone within this: wary
  SteadyNanos pinLockout = 600 * kSecond;        // three wrong PINs lock an address this long
  SteadyNanos pinFloodWindow = 60 * kSecond;     // ten wrong PINs from anyone within this...
  SteadyNanos pinFloodLockout = 60 * kSecond;    // ...lock every PIN request out this long
  SteadyNanos endWait = 20 * kSecond;            // destruction waits this long for connections
  SteadyNanos rateWindow = kSecond;              // the window of the request rate limit
};

}  // namespace localsend
