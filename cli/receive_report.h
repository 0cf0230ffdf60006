// How "ferrolan-cli receive" tells what happens: JSON lines for scripts, or readable
// lines and a progress line redrawn in place for a person at a terminal. The engine's
// callbacks and the main loop both report through it; only the main loop reports
// progress.
#pragma once

#include <optional>
#include <string>

#include "cli/progress_meter.h"
#include "cli/quieted_lines.h"
#include "cli/receive_text.h"
#include "engine/receive/receiver_records.h"

namespace ferrolan_cli {

class ReceiveReport {
 public:
  explicit ReceiveReport(bool json) : json_(json) {}

  void listening(const ListeningFacts& facts);
  void request(const localsend::IncomingRequest& request);
  void ask();
  // Declines are told at most QuietedLines::kMostLines a minute; the main loop tells
  // how many more there were (leftOutLines).
  void declinedWithoutTerminal(const localsend::IncomingRequest& request, localsend::SteadyNanos now);
  void declinedUntrusted(const localsend::Offer& offer, localsend::SteadyNanos now);
  // From the main loop: how many declines and "registered" events were left out in a
  // minute that has ended by now.
  void leftOutLines(localsend::SteadyNanos now);
  void text(const localsend::TextMessage& text);
  // At most kMostRegisteredEvents a minute.
  void registered(const localsend::DeviceInfo& info, const std::string& address, bool verified,
                  localsend::SteadyNanos now);
  void outcome(const localsend::ReceiveOutcome& outcome);
  void stopped();

  // From the main loop, several times a second: the readable form redraws its
  // progress line each time, the JSON form writes a line once a second (secondTick)
  // when the bytes moved. None: no receive runs.
  void progress(const std::optional<localsend::ReceiveProgress>& progress, localsend::SteadyNanos now, bool secondTick);

 private:
  void lines(const std::vector<std::string>& lines);

  const bool json_;
  QuietedLines declines_;
  // LocalSend devices say hello again on each search, so many more of these come.
  static constexpr std::size_t kMostRegisteredEvents = 60;
  QuietedLines registrations_{kMostRegisteredEvents};
  // Touched only by the main loop (progress).
  ProgressMeter meter_;
  bool meterRunning_ = false;
  std::optional<std::uint64_t> lastReported_;
};

}  // namespace ferrolan_cli
