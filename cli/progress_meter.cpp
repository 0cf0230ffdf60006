/*
 * Feeds byte counts to a rate and divides the bytes left by its speed, rounding up.
 */
#include "cli/progress_meter.h"

#include <cmath>

namespace ferrolan_cli {

void ProgressMeter::add(localsend::SteadyNanos now, std::uint64_t bytes) {
  if (started_ && bytes < last_) rate_ = localsend::TransferRate();
  started_ = true;
  last_ = bytes;
  rate_.add(now, bytes);
}

std::optional<std::uint64_t> ProgressMeter::secondsLeft(std::uint64_t done, std::uint64_t total) const {
  const double speed = rate_.rate();
  // Below one byte a second there is no estimate; 2500 bytes left at 1000 a second give 3.
  if (!(speed >= 1)) return std::nullopt;
  const std::uint64_t left = total > done ? total - done : 0;
  return static_cast<std::uint64_t>(std::ceil(static_cast<double>(left) / speed));
}

}  // namespace ferrolan_cli
