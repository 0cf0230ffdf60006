/*
 * Runs collectFiles on real folder trees, built by each test in a temporary folder of its own, and
 * isNetworkPath on plain path strings. Tests that need only names and sizes go through the
 * fixture's helpers, which sort the result because folder entries come in no fixed order. Those
 * concerned with full paths, the file limit or skipped items call collectFiles directly.
 */
#include "engine/send/file_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/send/folder_walk.h"
#include "base/text.h"
#include "tests/engine/send/file_collection_fixture.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using testing_support::TempFolder;

// Names run from "f" + first to "f" + (first + count - 1), so 0 and 6000 give f0 to f5999. Each
// stream is a temporary that closes at once, so no handles pile up.
void makeEmptyFiles(const fs::path& folder, int first, int count) {
  fs::create_directories(folder);
  for (int i = first; i < first + count; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
}

TEST(FileCollection, FolderGivesNamesFromTheChosenFolderDownAndAFileOnlyItsOwnName) {
  TempFolder temp;
  temp.write("Trip/a.jpg", "aaa");
  temp.write("Trip/day2/b.jpg", "bbbbb");
  temp.write("Trip/.hidden", "h");
  temp.write("elsewhere/notes.txt", "1234567");

  // Listed in byte order to match the sorted result: "." before letters, and "T" before "n".
  const Collected expected = {{"Trip/.hidden", 1}, {"Trip/a.jpg", 3}, {"Trip/day2/b.jpg", 5}, {"notes.txt", 7}};
  EXPECT_EQ(collect({temp / "Trip", temp / "elsewhere/notes.txt"}), expected);
  // A trailing separator does not change the chosen folder's name.
  EXPECT_EQ(collect({temp.path().string() + "/Trip/", temp / "elsewhere/notes.txt"}), expected);

  // The helper drops the path on disk, so one whole entry is compared here. Its name starts at the
  // chosen day2, not at Trip above it.
  std::vector<OutgoingFile> files;
  std::string error;
  ASSERT_TRUE(collectFiles({widePath(temp / "Trip/day2")}, &files, &error));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], (OutgoingFile{widePath(temp / "Trip/day2/b.jpg"), "day2/b.jpg", 5}));
}

TEST(FileCollection, TakesExactlyTenThousandFilesAndRefusesOneMore) {
  TempFolder temp;
  // 6000 + 3999 in the folder and the single file make exactly 10,000, so the limit has to count
  // across subfolders and chosen paths.
  makeEmptyFiles(temp / "many/a", 0, 6000);
  makeEmptyFiles(temp / "many/b", 6000, 3999);
  temp.write("single", "");
  const std::vector<std::u16string> paths = {widePath(temp / "many"), widePath(temp / "single")};

  std::vector<OutgoingFile> files;
  std::string error;
  ASSERT_TRUE(collectFiles(paths, &files, &error)) << error;
  EXPECT_EQ(files.size(), 10000u);

  temp.write("many/b/one-more", "");
  EXPECT_FALSE(collectFiles(paths, &files, &error));
  EXPECT_EQ(error, "more than 10,000 files");
  // The list still held the 10,000 files of the call before, so this shows that a refusal empties
  // it.
  EXPECT_TRUE(files.empty());
  // The limit holds for the files of a single chosen folder as well.
  ASSERT_TRUE(collectFiles({widePath(temp / "many")}, &files, &error)) << error;
  EXPECT_EQ(files.size(), 10000u);
  temp.write("many/a/and-another", "");
  EXPECT_FALSE(collectFiles({widePath(temp / "many")}, &files, &error));
  EXPECT_EQ(error, "more than 10,000 files");
}

TEST(FileCollection, NothingToSendFromEmptyFoldersOrGonePaths) {
  TempFolder temp;
  fs::create_directories(temp / "empty");
  // Folders within folders, but no file at any depth.
  fs::create_directories(temp / "hollow/a/b");
  fs::create_directories(temp / "hollow/c");

  const std::vector<std::vector<std::u16string>> chosen = {
      {},
      {widePath(temp / "empty")},
      {widePath(temp / "hollow"), widePath(temp / "empty")},
      {widePath(temp / "gone"), widePath(temp / "gone/too")},
  };
  for (const auto& paths : chosen) expectNothingToSend(paths);
}

// Empty folders would vanish on the way, so they are named: a tree without a file
// once, by its top, and an empty folder beside files by itself.
TEST(FileCollection, EmptyFoldersAreNamedOnceByTheTopOfTheirTree) {
  TempFolder temp;
  temp.write("Trip/a.jpg", "aaa");
  fs::create_directories(temp / "Trip/hollow/a/b");
  fs::create_directories(temp / "Trip/hollow/c");
  fs::create_directories(temp / "Trip/day2");
  fs::create_directories(temp / "bare");

  std::vector<OutgoingFile> files;
  std::vector<SkippedItem> skipped;
  std::string error;
  ASSERT_TRUE(collectFiles({widePath(temp / "Trip"), widePath(temp / "bare")}, &files, &error, &skipped)) << error;
  EXPECT_EQ(files.size(), 1u);
  std::vector<std::u16string> named;
  for (const SkippedItem& item : skipped) {
    EXPECT_EQ(item.reason, "an empty folder (only the files in folders are sent)");
    named.push_back(item.path);
  }
  std::sort(named.begin(), named.end());
  // Of hollow, a, a/b and c only hollow is named. Capital "T" sorts before "b", which puts bare
  // last.
  EXPECT_EQ(named, (std::vector<std::u16string>{widePath(temp / "Trip/day2"), widePath(temp / "Trip/hollow"),
                                                widePath(temp / "bare")}));
}

TEST(FileCollection, FoldersMoreThan32LevelsBelowTheChosenOneAreSkipped) {
  TempFolder temp;
  fs::path folder = temp / "deep";
  std::string name = "deep";
  Collected expected;
  // Depth 0 is the chosen folder itself. With a limit of 32 the loop makes 35 folders and expects
  // the files of the first 33; the last two lie beyond the limit.
  for (int depth = 0; depth <= kMaxFolderDepth + 2; ++depth) {
    fs::create_directories(folder);
    std::ofstream(folder / "f");
    if (depth <= kMaxFolderDepth) expected.emplace_back(name + "/f", 0);
    folder /= "d";
    name += "/d";
  }
  // The names were added from the top down, but "deep/d/f" sorts before "deep/f".
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(collect({temp / "deep"}), expected);
}

TEST(FolderWalk, NetworkPaths) {
  TempFolder temp;
  struct Case {
    std::u16string path;
    bool network;
  };
  const Case cases[] = {
      {u"//server/share", true},
      {u"//server", true},
      {u"\\\\server\\share\\file.txt", true},
      {u"/\\mixed", true},
      {u"\\\\?\\UNC\\server\\share", true},
      {u"\\\\?\\UNC\\", true},
      {u"\\\\?\\//server/share", true},
      {u"\\\\?\\C:\\local", false},
      {widePath(temp.path()), false},
      {widePath(temp / "not/there/yet"), false},
      {u"/", false},
      {u"", false},
      {u"relative/path", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isNetworkPath(c.path), c.network) << base::toUtf8(c.path);
}

}  // namespace
}  // namespace localsend
