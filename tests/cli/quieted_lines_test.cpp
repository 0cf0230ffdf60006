// The bound on the lines that other devices' declined requests cause: walked with
// explicit times, as a flood from many addresses would arrive.
#include "cli/quieted_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace ferrolan_cli {
namespace {

using localsend::kSecond;
using localsend::SteadyNanos;

TEST(QuietedLines, AFloodIsToldInTenLinesAMinuteAndTheRestAsOneCount) {
  QuietedLines quieted;
  const SteadyNanos start = 1000 * kSecond;
  struct Step {
    const char* what;
    SteadyNanos at;
    std::size_t lines;    // lines that ask to be printed at this time
    std::size_t printed;  // of them, those allowed
    std::size_t leftOut;  // what the main loop then hears
  };
  const std::vector<Step> steps = {
      {"the first lines of a window are printed", start, 4, 4, 0},
      {"up to the bound", start + kSecond, 6, 6, 0},
      {"beyond it only counted", start + 2 * kSecond, 500, 0, 0},
      {"not told before the window ends", start + 59 * kSecond, 1, 0, 0},
      {"told once it has", start + 60 * kSecond, 0, 0, 501},
      {"and told once", start + 61 * kSecond, 0, 0, 0},
      {"a new window begins with the next line", start + 300 * kSecond, 12, 10, 0},
      // Lines come in after the window's end before the loop looked: the new window
      // prints them, and the old window's count is still told.
      {"a line after the end opens the next window", start + 361 * kSecond, 1, 1, 2},
      {"its own count comes at its end", start + 421 * kSecond, 0, 0, 0},
  };
  for (const Step& step : steps) {
    std::size_t printed = 0;
    for (std::size_t i = 0; i < step.lines; ++i) printed += quieted.allow(step.at);
    EXPECT_EQ(printed, step.printed) << step.what;
    EXPECT_EQ(quieted.leftOut(step.at), step.leftOut) << step.what;
  }
}

TEST(QuietedLines, ABoundOfItsOwnIsKept) {
  QuietedLines quieted(60);
  std::size_t printed = 0;
  for (int i = 0; i < 1000; ++i) printed += quieted.allow(5 * kSecond);
  EXPECT_EQ(printed, 60u);
  EXPECT_EQ(quieted.leftOut(65 * kSecond), 940u);
}

TEST(QuietedLines, TheCountIsOneSentence) {
  EXPECT_EQ(leftOutDeclines(1), "declined 1 more request within a minute, not listed one by one");
  EXPECT_EQ(leftOutDeclines(501), "declined 501 more requests within a minute, not listed one by one");
  EXPECT_EQ(leftOutRegistrations(1),
            "left out 1 \"registered\" event within a minute: more devices said hello than are told one by one");
  EXPECT_EQ(leftOutRegistrations(940),
            "left out 940 \"registered\" events within a minute: more devices said hello than are told one by one");
}

}  // namespace
}  // namespace ferrolan_cli
