#include "cli/progress_text.h"

#include <algorithm>

#include "base/amount_text.h"

namespace ferrolan_cli {
namespace {

constexpr std::uint64_t kBarWidth = 30;

}  // namespace

std::string durationText(std::uint64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) {
    std::string text = std::to_string(seconds / 60) + " min";
    if (seconds % 60 != 0 && seconds < 600) text += " " + std::to_string(seconds % 60) + " s";
    return text;
  }
  std::string text = std::to_string(seconds / 3600) + " h";
  if ((seconds % 3600) / 60 != 0) text += " " + std::to_string((seconds % 3600) / 60) + " min";
  return text;
}

std::string timeLeftText(std::uint64_t seconds) { return durationText(seconds) + " left"; }

std::string progressLine(std::uint64_t done, std::uint64_t total, double speed,
                         std::optional<std::uint64_t> secondsLeft) {
  // More done than the total counts as all done, so the bar's filled part stays within its width;
  // the unsigned subtraction below would wrap otherwise.
  done = std::min(done, total);
  // The share the plug-in's rows show: 0% while nothing of nothing has gone.
  const std::uint64_t filled = base::wholeShare(done, total, kBarWidth);
  const std::uint64_t percent = base::wholePercent(done, total);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
  std::string share = std::to_string(percent) + "%";
  // Padded to four columns so that the sizes stay in place: "5%" gets two spaces, "100%" none.
  line += std::string(4 - std::min<std::size_t>(share.size(), 4), ' ') + share;
  line += " " + base::sizeText(done) + " of " + base::sizeText(total);
  line += base::speedText(speed);
  if (secondsLeft && done < total) line += " · " + timeLeftText(*secondsLeft);
  return line;
}

}  // namespace ferrolan_cli
