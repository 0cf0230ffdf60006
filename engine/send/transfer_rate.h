// The transfer rate a send shows: samples of (time, bytes sent) taken about twice a
// second, kept for about three seconds, and the rate over the span they cover. Not
// locked: the send job keeps it under its own mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace localsend {

class TransferRate {
 public:
  // Adds a sample and gives the rate in bytes per second, which stays as it was while
  // the samples span too little time to tell.
  double add(std::int64_t nowNanos, std::uint64_t bytes);
  double rate() const { return rate_; }

 private:
  std::deque<std::pair<std::int64_t, std::uint64_t>> samples_;
  double rate_ = 0;
};

}  // namespace localsend
