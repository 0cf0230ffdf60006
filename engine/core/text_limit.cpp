/*
 * Remembers when each key was last accepted; a refusal leaves that time alone, so a key that keeps
 * trying still gets through once per interval.
 */
#include "engine/core/text_limit.h"

#include <iterator>

namespace localsend {

bool TextLimit::take(const std::string& peer, SteadyNanos now) {
  if (lastText_.size() > kPruneAbove) {
    for (auto it = lastText_.begin(); it != lastText_.end();) {
      it = now - it->second >= interval_ ? lastText_.erase(it) : std::next(it);
    }
  }
  auto found = lastText_.find(peer);
  if (found != lastText_.end() && now - found->second < interval_) return false;
  lastText_[peer] = now;
  return true;
}

}  // namespace localsend
