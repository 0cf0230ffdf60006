// The lines "ferrolan-cli receive" prints because another device did something (a
// declined request on standard error, a "registered" event), which a service's journal
// keeps: a flood from many addresses, which the per-address limits do not bound, must
// not become a flood of lines. At most a bound of them are printed in a window of
// kWindow; the rest are only counted, and the main loop tells their number in one
// line once the window has ended.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "engine/core/clock.h"

namespace ferrolan_cli {

class QuietedLines {
 public:
  static constexpr std::size_t kMostLines = 10;  // the declines
  static constexpr localsend::SteadyNanos kWindow = 60 * localsend::kSecond;

  explicit QuietedLines(std::size_t most = kMostLines) : most_(most) {}

  // True when a line may be printed at now; false counts it as left out. A window
  // begins with the first line after the last one ended.
  bool allow(localsend::SteadyNanos now);
  // The number of lines left out in a window that has ended by now, then 0 until more
  // are left out.
  std::size_t leftOut(localsend::SteadyNanos now);

 private:
  const std::size_t most_;
  std::mutex mutex_;  // allow runs on the engine's threads, leftOut on the main loop
  bool open_ = false;
  localsend::SteadyNanos start_ = 0;
  std::size_t printed_ = 0;
  std::size_t leftOut_ = 0;  // in the window that runs
  std::size_t untold_ = 0;   // in windows that have ended
};

// The lines that tell count left-out declines or "registered" events.
std::string leftOutDeclines(std::size_t count);
std::string leftOutRegistrations(std::size_t count);

}  // namespace ferrolan_cli
