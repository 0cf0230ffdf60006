/*
 * Turns counts, byte sizes and rates into short text, and works out shares in whole numbers.
 * speedText drops the fraction of its rate and lets sizeText choose the unit, while wholePercent
 * is wholeShare at a scale of 100. Nothing is kept between calls.
 */
#include "base/amount_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace base {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

template <typename... Args>
std::string printedAmount(const char* format, Args... args) {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, format, args...);
  if (length < 0) return {};
  return std::string(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

}  // namespace

std::string fileCountText(std::uint64_t count, bool chinese) {
  std::string number = std::to_string(count);
  if (chinese) return number + " 个文件";
  return number + (count == 1 ? " file" : " files");
}

std::string sizeText(std::uint64_t bytes) {
  double value = static_cast<double>(bytes);
  // The unit is chosen from the exact count, before rounding, so a value just under a limit keeps
  // the smaller unit: 1048575 bytes print as "1024 KB".
  if (bytes < kKiB) return printedAmount("%llu B", static_cast<unsigned long long>(bytes));
  if (bytes < kMiB) return printedAmount("%.0f KB", value / kKiB);
  if (bytes < kGiB) {
    return printedAmount(bytes < 100 * kMiB ? "%.1f MB" : "%.0f MB", value / kMiB);
  }
  return printedAmount("%.2f GB", value / kGiB);
}

std::string speedText(double bytesPerSecond) {
  // Written so that NaN fails too; a rate past the 64-bit range is held at its end.
  if (!(bytesPerSecond >= 1)) return {};
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, so the comparison has to
  // come before the cast.
  constexpr double kTwoTo64 = 18446744073709551616.0;
  std::uint64_t whole = bytesPerSecond >= kTwoTo64 ? std::numeric_limits<std::uint64_t>::max()
                                                   : static_cast<std::uint64_t>(bytesPerSecond);
  return " · " + sizeText(whole) + "/s";
}

std::uint64_t wholeShare(std::uint64_t part, std::uint64_t whole, std::uint64_t scale) {
  if (whole == 0) return 0;
  // The limit is found by division because the product itself could wrap; at a scale of 100 it is
  // 184467440737095516. A scale of 0 skips that division.
  if (scale == 0 || part <= std::numeric_limits<std::uint64_t>::max() / scale) return part * scale / whole;
  return static_cast<std::uint64_t>(static_cast<long double>(part) * scale / whole);
}

std::uint64_t wholePercent(std::uint64_t part, std::uint64_t whole) { return wholeShare(part, whole, 100); }

}  // namespace base
