// Whole small files on Windows files: CreateFileW with wide names, and the replacing
// write through MoveFileExW.
#include <gtest/gtest.h>

#include "base/small_files.h"
#include "tests/support/temp_folder.h"

namespace base {
namespace {

using testing_support::TempFolder;

// Each test works in a temporary folder of its own and checks the returned bool together with what
// is left behind. The settings file is nine bytes, since its \r\n counts as two, so a limit of 9
// reads it and 8 refuses it. The second test reads its result back with readSmallFile, so it
// depends on the function the first one checks.
TEST(SmallFilesWin, ReadsWholeFilesUpToTheLimitAndRefusesTheRest) {
  TempFolder folder;
  const auto file = folder.write("settings.json", "{\"a\":1}\r\n");
  std::filesystem::create_directory(folder / "a folder");
  struct Case {
    std::filesystem::path path;
    std::uint64_t limit;
    bool read;
  };
  const Case cases[] = {
      {file, 9, true},
      {file, 8, false},  // one byte over the limit
      {folder / "a folder", 1000, false},
      {folder / "missing.json", 1000, false},
      {"\\\\.\\NUL", 1000, false},  // a device, not a disk file
  };
  for (const Case& test : cases) {
    // A refused read must leave the caller's string as it was, neither emptied nor partly filled.
    std::string text = "untouched";
    EXPECT_EQ(readSmallFile(test.path, test.limit, &text), test.read) << test.path.string();
    EXPECT_EQ(text, test.read ? "{\"a\":1}\r\n" : "untouched") << test.path.string();
  }
}

TEST(SmallFilesWin, ReplacingWriteReplacesTheFileWholeUnderAWideName) {
  TempFolder folder;
  const std::filesystem::path file = folder.path() / std::filesystem::path(L"\u8BBE\u7F6E.json");
  ASSERT_TRUE(writeReplacing(file, "first, and longer than the second"));
  ASSERT_TRUE(writeReplacing(file, "second"));
  std::string text;
  ASSERT_TRUE(readSmallFile(file, 1000, &text));
  EXPECT_EQ(text, "second");
  // += appends to the file name without a separator, giving a sibling that ends in ".json.new".
  std::filesystem::path temporary = file;
  temporary += ".new";
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(SmallFilesWin, ReplacingWriteIntoAMissingFolderFails) {
  TempFolder folder;
  EXPECT_FALSE(writeReplacing(folder / "no such folder" / "file.json", "text"));
}

}  // namespace
}  // namespace base
