// The wording of amounts every program shows: counts of files, sizes at their unit
// boundaries, speeds, and the share in percent that the rows and the progress line read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/amount_text.h"

namespace base {
namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

TEST(AmountText, CountsSizesAndSpeeds) {
  EXPECT_EQ(fileCountText(0, false), "0 files");
  EXPECT_EQ(fileCountText(1, false), "1 file");
  EXPECT_EQ(fileCountText(2, false), "2 files");
  EXPECT_EQ(fileCountText(1, true), "1 个文件");
  EXPECT_EQ(fileCountText(kMost, false), "18446744073709551615 files");

  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {104857599, "100.0 MB"},
      {104857600, "100 MB"},
      {1073741823, "1024 MB"},
      {1073741824, "1.00 GB"},
      {kMost, "17179869184.00 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(sizeText(bytes), text) << bytes;

  const std::pair<double, const char*> speeds[] = {
      {0, ""},
      {0.999, ""},
      {-5, ""},
      {std::nan(""), ""},
      {1, " · 1 B/s"},
      {1536.7, " · 2 KB/s"},
      {std::numeric_limits<double>::infinity(), " · 17179869184.00 GB/s"},
  };
  for (const auto& [rate, text] : speeds) EXPECT_EQ(speedText(rate), text) << rate;
}

TEST(AmountText, SharesRoundDownAndNothingOfNothingIsNone) {
  struct Case {
    std::uint64_t part;
    std::uint64_t whole;
    std::uint64_t percent;
    std::uint64_t ofThirty;  // the progress bar's filled cells
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {5, 0, 0, 0},
      {0, 10, 0, 0},
      {1, 3, 33, 10},
      {2, 3, 66, 20},
      {999, 1000, 99, 29},
      {10, 10, 100, 30},
      {12, 10, 120, 36},  // a caller that holds the part at the whole does so itself
      // Past the end of part * 100 in 64 bits: no wrap-around.
      {1ull << 62, 1ull << 63, 50, 15},
      {kMost, kMost, 100, 30},
      {3ull << 60, 1ull << 62, 75, 22},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wholePercent(c.part, c.whole), c.percent) << c.part << " of " << c.whole;
    EXPECT_EQ(wholeShare(c.part, c.whole, 30), c.ofThirty) << c.part << " of " << c.whole;
  }
}

}  // namespace
}  // namespace base
