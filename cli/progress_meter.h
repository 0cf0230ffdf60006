// The speed and time left of one transfer as the command line shows them, worked
// out from the byte counts the command reads several times a second. The speed is
// known once the counts span a third of a second, so a person sees it within the
// first half second; the engine's own rate takes longer to settle.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/clock.h"
#include "engine/send/transfer_rate.h"

namespace ferrolan_cli {

class ProgressMeter {
 public:
  // The count of bytes done at now. A count below the last one starts a new meter
  // (another transfer began).
  void add(localsend::SteadyNanos now, std::uint64_t bytes);
  // Bytes per second; 0 while not known.
  double speed() const { return rate_.rate(); }
  // Whole seconds until total at the current speed (rounded up); none while the
  // speed is not known.
  std::optional<std::uint64_t> secondsLeft(std::uint64_t done, std::uint64_t total) const;

 private:
  localsend::TransferRate rate_;
  bool started_ = false;
  std::uint64_t last_ = 0;
};

}  // namespace ferrolan_cli
