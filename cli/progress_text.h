// The progress line of a send or a receive on a terminal: a bar, the share done,
// the sizes, the speed and the time left, in the one wording of amounts
// (base/amount_text.h: binary KB, MB and GB), so that one form is seen everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ferrolan_cli {

// "[#########---------------------]  30% 3.0 MB of 10.0 MB · 1.0 MB/s · 7 s left";
// the speed and the time left are left out while not known.
std::string progressLine(std::uint64_t done, std::uint64_t total, double speed,
                         std::optional<std::uint64_t> secondsLeft);

// "7 s", "2 min 5 s", "3 h 20 min": seconds under 10 min, minutes under an hour.
std::string durationText(std::uint64_t seconds);
// The same with " left" after it.
std::string timeLeftText(std::uint64_t seconds);

}  // namespace ferrolan_cli
