#include "engine/send/summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

using testing_support::widePath;

constexpr std::int64_t kPlentyOfTimeMs = 3'600'000;

// A clock that stands still for its first `readsInTime` readings and then jumps far past
// any deadline, so the point where the budget runs out is exact.
struct SteppingClock {
  int readsInTime;
  int reads = 0;
  std::int64_t operator()() { return reads++ < readsInTime ? 0 : std::numeric_limits<std::int64_t>::max() / 2; }
};

TEST(Summary, FivePathsGiveThreeNamesEvenWhenTheBudgetRanOut) {
  TempFolder temp;
  temp.write("one/a", "a");
  temp.write("two", "bb");
  const std::vector<std::u16string> paths = {widePath(temp / "one"), widePath(temp / "two"), u"//server/share/three",
                                             widePath(temp / "four"), widePath(temp / "five")};
  const Summary expected{.files = 0, .bytes = 0, .partial = true, .onNetwork = 0, .names = {"one", "two", "three"}};
  EXPECT_EQ(summarize(paths, 0), expected);
  EXPECT_EQ(summarize(paths, kPlentyOfTimeMs, SteppingClock{1}), expected);
}

TEST(Summary, SharesCountAsOneFileOfUnknownSizeAndMakeItPartial) {
  TempFolder temp;
  temp.write("local.txt", "1234");
  const Summary summary =
      summarize({u"//server/share/Photos", u"\\\\server\\share\\a.txt", widePath(temp / "local.txt")}, kPlentyOfTimeMs);
  EXPECT_EQ(
      summary,
      (Summary{.files = 3, .bytes = 4, .partial = true, .onNetwork = 2, .names = {"Photos", "a.txt", "local.txt"}}));
}

TEST(Summary, ChecksTheBudgetEvery64FilesInsideAFolder) {
  TempFolder temp;
  for (int i = 0; i < 200; ++i) temp.write("big/f" + std::to_string(i), "x");
  temp.write("after.txt", "after");
  // In time for the start, the chosen folder and the folder listing; late from then on.
  const Summary summary =
      summarize({widePath(temp / "big"), widePath(temp / "after.txt")}, kPlentyOfTimeMs, SteppingClock{3});
  EXPECT_EQ(summary,
            (Summary{.files = 64, .bytes = 64, .partial = true, .onNetwork = 0, .names = {"big", "after.txt"}}));
}

TEST(Summary, ChecksTheBudgetBeforeEachFolder) {
  TempFolder temp;
  temp.write("top/sub1/a", "a");
  temp.write("top/sub2/b", "b");
  temp.write("after.txt", "after");
  // The chosen folder is listed in time; each folder below it comes too late.
  const Summary summary =
      summarize({widePath(temp / "top"), widePath(temp / "after.txt")}, kPlentyOfTimeMs, SteppingClock{3});
  EXPECT_EQ(summary, (Summary{.files = 0, .bytes = 0, .partial = true, .onNetwork = 0, .names = {"top", "after.txt"}}));
}

TEST(Summary, StopsCountingAtTenThousandFiles) {
  TempFolder temp;
  fs::create_directories(temp / "many");
  for (int i = 0; i < 10001; ++i) std::ofstream(temp / "many" / ("f" + std::to_string(i)));
  temp.write("after.txt", "after");

  const Summary summary = summarize({widePath(temp / "many"), widePath(temp / "after.txt")}, kPlentyOfTimeMs);
  EXPECT_EQ(summary,
            (Summary{.files = 10000, .bytes = 0, .partial = true, .onNetwork = 0, .names = {"many", "after.txt"}}));
}

}  // namespace
}  // namespace localsend
