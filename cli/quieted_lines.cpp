#include "cli/quieted_lines.h"

#include <utility>

namespace ferrolan_cli {

bool QuietedLines::allow(localsend::SteadyNanos now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || now - start_ >= kWindow) {
    // Those left out before stay owed until the main loop tells them.
    untold_ += std::exchange(leftOut_, 0);
    open_ = true;
    start_ = now;
    printed_ = 0;
  }
  if (printed_ < most_) {
    ++printed_;
    return true;
  }
  ++leftOut_;
  return false;
}

std::size_t QuietedLines::leftOut(localsend::SteadyNanos now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_ && now - start_ >= kWindow) {
    untold_ += std::exchange(leftOut_, 0);
    open_ = false;
  }
  return std::exchange(untold_, 0);
}

std::string leftOutDeclines(std::size_t count) {
  return "declined " + std::to_string(count) + (count == 1 ? " more request" : " more requests") +
         " within a minute, not listed one by one";
}

std::string leftOutRegistrations(std::size_t count) {
  return "left out " + std::to_string(count) + (count == 1 ? " \"registered\" event" : " \"registered\" events") +
         " within a minute: more devices said hello than are told one by one";
}

}  // namespace ferrolan_cli
