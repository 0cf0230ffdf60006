#include "engine/send/transfer_rate.h"

namespace localsend {
namespace {

constexpr std::int64_t kKeepNanos = 3'000'000'000;
constexpr std::int64_t kMinimumSpanNanos = 300'000'000;

}  // namespace

double TransferRate::add(std::int64_t nowNanos, std::uint64_t bytes) {
  samples_.emplace_back(nowNanos, bytes);
  while (samples_.size() >= 3 && nowNanos - samples_.front().first > kKeepNanos) samples_.pop_front();
  if (samples_.size() >= 2) {
    std::int64_t span = samples_.back().first - samples_.front().first;
    if (span > kMinimumSpanNanos) {
      // A count that went back (never expected) reads as no progress, not a huge rate.
      std::uint64_t newest = samples_.back().second;
      std::uint64_t oldest = samples_.front().second;
      double moved = newest >= oldest ? static_cast<double>(newest - oldest) : 0.0;
      rate_ = moved / (static_cast<double>(span) / 1e9);
    }
  }
  return rate_;
}

}  // namespace localsend
