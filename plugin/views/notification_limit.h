// How often a device nearby may make the plug-in raise a notification about a request
// it made: a sender that asks and cancels again and again, from many addresses, would
// otherwise cover the screen. The plug-in asks before each such notification, with the
// time handed in, under its state lock.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "engine/core/clock.h"

namespace localsend {

// Allows at most kPerAddress notifications for one address and kInAll for all
// addresses together in any 60 seconds.
class PeerNotificationLimit {
 public:
  static constexpr SteadyNanos kWindow = 60 * kSecond;
  static constexpr std::size_t kPerAddress = 2;
  static constexpr std::size_t kInAll = 5;

  // Records now for address and gives true when both counts of the 60 s before it
  // are below their limits; a refusal records nothing.
  bool allow(const std::string& address, SteadyNanos now);

 private:
  // The allowed ones, oldest first; never more than kInAll.
  std::deque<std::pair<SteadyNanos, std::string>> allowed_;
};

}  // namespace localsend
