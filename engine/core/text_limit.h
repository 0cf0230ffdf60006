// One accepted event per key within an interval: the receiver's one text message per
// address, and the discovery's one answer per announcer. The table prunes itself past
// 256 entries, so a flood of keys costs bounded memory. Plain data under its owner's
// mutex; the time is handed in.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "engine/core/clock.h"

namespace localsend {

class TextLimit {
 public:
  static constexpr std::size_t kPruneAbove = 256;
  explicit TextLimit(SteadyNanos interval) : interval_(interval) {}
  // True (and the time noted) when the key's last accepted event is old enough.
  bool take(const std::string& peer, SteadyNanos now);

 private:
  SteadyNanos interval_;
  std::map<std::string, SteadyNanos> lastText_;
};

}  // namespace localsend
