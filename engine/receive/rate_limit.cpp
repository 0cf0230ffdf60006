/*
 * Counts requests per peer in fixed windows, each starting with the first request after the
 * previous one ran out.
 */
#include "engine/receive/rate_limit.h"

#include <iterator>

namespace localsend {

bool RateLimiter::allow(const std::string& peer, SteadyNanos now) {
  if (windows_.size() > kPruneAbove) {
    for (auto it = windows_.begin(); it != windows_.end();) {
      it = now - it->second.start > window_ ? windows_.erase(it) : std::next(it);
    }
  }
  Window& window = windows_[peer];
  if (window.count == 0 || now - window.start >= window_) {
    window.start = now;
    window.count = 0;
  }
  // Refused requests count too, but they never extend the window.
  window.count += 1;
  return window.count <= kLimit;
}

}  // namespace localsend
