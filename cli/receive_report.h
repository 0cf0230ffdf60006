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
  // how many more there were (declinesLeftOut).
  void declinedWithoutTerminal(const localsend::IncomingRequest& request, localsend::SteadyNanos now);
  void declinedUntrusted(const localsend::Offer& offer, localsend::SteadyNanos now);
  void declinesLeftOut(localsend::SteadyNanos now);
  void text(const localsend::TextMessage& text);
  void registered(const localsend::DeviceInfo& info, const std::string& address, bool verified);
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
  // Touched only by the main loop (progress).
  ProgressMeter meter_;
  bool meterRunning_ = false;
  std::optional<std::uint64_t> lastReported_;
};

}  // namespace ferrolan_cli
