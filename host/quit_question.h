// Ctrl+C while a file or text is on its way asks first, since quitting cancels it:
// the question stands for a few seconds, a second Ctrl+C meanwhile quits, any other
// key takes it down. The session asks it; the rule takes the time handed in.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/rows.h"

namespace ferrolan_term {

// True when a row the plug-in shows can cancel a send or a receive: its rows for a
// send under way (also one that waits for the peer or a PIN) and a receive under way.
bool transferRunning(const std::vector<Row>& rows);

class QuitQuestion {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kShownFor{5};

  // Ctrl+C typed at now: true when it quits (nothing runs, or it answers the question).
  bool ctrlC(bool transferRunning, TimePoint now);
  // Any other key.
  void dismiss() { until_.reset(); }
  bool shown(TimePoint now) const { return until_ && now < *until_; }
  // When the question goes away by itself; nothing while it is not shown.
  std::optional<TimePoint> until() const { return until_; }

  static std::string text(std::string_view locale);

 private:
  std::optional<TimePoint> until_;
};

}  // namespace ferrolan_term
