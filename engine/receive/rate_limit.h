// The request rate limit of the HTTPS server: at most 20 requests a second from one
// address. The receiver holds one and calls it under its own mutex; uploads of the
// running session never come here.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "engine/core/clock.h"

namespace localsend {

class RateLimiter {
 public:
  static constexpr int kLimit = 20;
  // Past this many addresses the table drops every window that has run out.
  static constexpr std::size_t kPruneAbove = 255;

  explicit RateLimiter(SteadyNanos window = kSecond) : window_(window) {}

  // Counts one request of peer at now; true while the peer's count in its window is
  // at most the limit.
  bool allow(const std::string& peer, SteadyNanos now);
  std::size_t addresses() const { return windows_.size(); }

 private:
  struct Window {
    SteadyNanos start = 0;
    int count = 0;
  };
  SteadyNanos window_;
  std::map<std::string, Window> windows_;
};

}  // namespace localsend
