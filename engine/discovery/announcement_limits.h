// The bounds on what announcers can make this device do: at most 10 datagrams per
// source address in each one-second window, and at most one answer per announcer
// every 2 seconds. Both tables prune themselves past 256 entries, so a flood of
// datagrams costs bounded memory. Plain data under the discovery's mutex; the time
// is handed in.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/text_limit.h"

namespace localsend {

class AnnouncementRate {
 public:
  // Counts the datagram; false when it is past the window's allowance.
  bool allow(std::uint32_t source, SteadyNanos now);

 private:
  struct Window {
    SteadyNanos start = 0;
    int count = 0;
  };
  std::map<std::uint32_t, Window> windows_;
};

// At most one answer per announcer in this time, kept by a TextLimit (the table of one
// event per key and interval, which prunes itself alike).
inline constexpr SteadyNanos kAnswerSpacing = 2 * kSecond;

}  // namespace localsend
