// The summary over POSIX links: linked files count with their size, linked folders are
// not entered, and a chosen link counts as what it points at.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/send/summary.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

using testing_support::widePath;

constexpr std::int64_t kPlentyOfTimeMsPosix = 3'600'000;

TEST(Summary, CountsFilesAndBytesWithoutEnteringLinkedFolders) {
  TempFolder temp;
  temp.write("Trip/a.jpg", "aaa");
  temp.write("Trip/day2/b.jpg", "bbbbb");
  temp.write("outside/target.bin", "0123456789A");
  temp.write("outside/photos/p.jpg", "pp");
  temp.write("notes.txt", "1234567");
  fs::create_symlink(temp / "outside/target.bin", temp / "Trip/linked.bin");
  fs::create_directory_symlink(temp / "outside/photos", temp / "Trip/photos");
  fs::create_symlink(temp / "outside/target.bin", temp / "chosen-link");

  const Summary summary = summarize(
      {widePath(temp / "Trip"), widePath(temp / "gone"), widePath(temp / "notes.txt"), widePath(temp / "chosen-link")},
      kPlentyOfTimeMsPosix);
  EXPECT_EQ(summary, (Summary{.files = 5,
                              .bytes = 3 + 5 + 11 + 7 + 11,
                              .partial = false,
                              .onNetwork = 0,
                              .names = {"Trip", "gone", "notes.txt"}}));
}

}  // namespace
}  // namespace localsend
