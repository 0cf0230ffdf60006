/*
 * Limits notifications with a sliding window: allow drops expired entries, then tests the total
 * and the address's share before recording one.
 */
#include "plugin/views/notification_limit.h"

#include <algorithm>

namespace localsend {

// An entry exactly kWindow old no longer counts.
bool PeerNotificationLimit::allow(const std::string& address, SteadyNanos now) {
  while (!allowed_.empty() && now - allowed_.front().first >= kWindow) allowed_.pop_front();
  if (allowed_.size() >= kInAll) return false;
  const auto fromAddress =
      std::count_if(allowed_.begin(), allowed_.end(), [&](const auto& entry) { return entry.second == address; });
  if (static_cast<std::size_t>(fromAddress) >= kPerAddress) return false;
  allowed_.emplace_back(now, address);
  return true;
}

}  // namespace localsend
