/*
 * Decides whether two network snapshots would read differently, and limits text notifications over
 * a sliding window.
 */
#include "plugin/views/view_state.h"

#include <algorithm>

namespace localsend {
bool networkStateDiffers(const NetworkState& a, const NetworkState& b) {
  if (a.statusKnown != b.statusKnown || a.connected != b.connected || a.port != b.port) return true;
  if (!sameAddresses(a.addresses, b.addresses)) return true;
  if (a.networks.size() != b.networks.size()) return true;
  // Networks are compared by position, so the same ones in another order count as a difference.
  for (std::size_t i = 0; i < a.networks.size(); ++i) {
    const Network& x = a.networks[i];
    const Network& y = b.networks[i];
    if (x.networkId != y.networkId || x.networkName != y.networkName || x.name != y.name ||
        x.receiving != y.receiving) {
      return true;
    }
  }
  return false;
}

bool TextNotificationLimit::allow(SteadyNanos now) {
  constexpr SteadyNanos kWindow = 60 * kSecond;
  constexpr std::size_t kMostInWindow = 5;
  while (!allowed_.empty() && now - allowed_.front() >= kWindow) allowed_.pop_front();
  // A refusal is not recorded, so it never lengthens the wait: after five at 0 to 40 s, one at 59
  // s is refused and one at 60 s passes.
  if (allowed_.size() >= kMostInWindow) return false;
  allowed_.push_back(now);
  return true;
}

}  // namespace localsend
