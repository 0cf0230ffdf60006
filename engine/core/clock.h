// The engine's time: steady-clock nanoseconds. Rules about time (limits, waits,
// expiry) take `now` in this form from their caller, which reads steadyNow once.
#pragma once

#include <chrono>
#include <cstdint>

namespace localsend {

using SteadyNanos = std::int64_t;

constexpr SteadyNanos kMillisecond = 1'000'000;
constexpr SteadyNanos kSecond = 1'000'000'000;
// "Never": a deadline that has been dealt with, or lifted.
constexpr SteadyNanos kNever = INT64_MAX;

inline SteadyNanos steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace localsend
