// The swap's file operations on Windows files: moves that never replace, folders
// listed and removed whole (read-only entries too), and the log's appends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "updater/files.h"
#include "updater/log_file.h"

namespace ostrival {
namespace {

using testing_support::TempFolder;

// The updater takes UTF-8 paths.
std::string text(const std::filesystem::path& path) {
  // u8string() gives UTF-8 whatever the system's code page is, where string() could fail on or
  // change a name such as the one with U+6587 below. Its char8_t units are copied one by one
  // because the two string types do not convert.
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// The steps share one folder and build on each other: both refused moves of "new" or its file must
// leave it in place for the last move, which succeeds.
TEST(FilesWin, AMoveNeverReplacesAndTellsWhetherTryingAgainCanHelp) {
  TempFolder folder;
  folder.write("new/app.exe", "new");
  folder.write("old/app.exe", "old");
  int error = 0;
  EXPECT_EQ(moveEntry(text(folder / "new"), text(folder / "old"), &error), MoveFailure::stop);
  // Either code says that the target is taken, so the test does not depend on which of them the
  // system picks.
  EXPECT_TRUE(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) << error;
  EXPECT_EQ(TempFolder::read(folder / "old" / "app.exe"), "old");
  EXPECT_EQ(TempFolder::read(folder / "new" / "app.exe"), "new");

  EXPECT_EQ(moveEntry(text(folder / "missing"), text(folder / "elsewhere"), &error), MoveFailure::stop);

  // A file held open without sharing for deletion cannot move just now.
  HANDLE held = ::CreateFileW((folder / "new" / "app.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without the open handle the next move would succeed and carry app.exe out of "new", and the
  // later checks would fail for the wrong reason.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(moveEntry(text(folder / "new" / "app.exe"), text(folder / "app.exe"), &error), MoveFailure::retry);
  ::CloseHandle(held);

  // The handle has to be closed by now, since Windows does not rename a folder while a file inside
  // it is open.
  EXPECT_EQ(moveEntry(text(folder / "new"), text(folder / "backup"), &error), MoveFailure::none);
  EXPECT_EQ(TempFolder::read(folder / "backup" / "app.exe"), "new");
  EXPECT_FALSE(entryExists(text(folder / "new")));
}

TEST(FilesWin, FoldersAreMadeListedAndRemovedWholeWithReadOnlyEntries) {
  TempFolder folder;
  const std::string tree = text(folder / "tree");
  EXPECT_TRUE(makeFolder(tree));
  EXPECT_TRUE(makeFolder(tree));  // already there
  folder.write("tree/a.txt", "a");
  std::filesystem::create_directory(folder / "tree" / "inner");
  // The name goes in as a wide literal, so no code page touches it; listFolder must give it back
  // as the UTF-8 bytes E6 96 87.
  std::ofstream(folder / "tree" / "inner" / std::filesystem::path(L"\u6587.txt")) << "b";
  ::SetFileAttributesW((folder / "tree" / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ::SetFileAttributesW((folder / "tree" / "inner").c_str(), FILE_ATTRIBUTE_READONLY);

  // The names come in no promised order, hence the sort. Only one level is listed: the file in
  // "inner" is not among them.
  auto names = listFolder(tree);
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "inner"}));
  EXPECT_EQ(listFolder(text(folder / "tree" / "inner")), (std::vector<std::string>{"\xE6\x96\x87.txt"}));
  // A folder that cannot be listed gives no value at all, which keeps it apart from an empty
  // folder.
  EXPECT_EQ(listFolder(text(folder / "missing")), std::nullopt);

  // Windows refuses to delete a file marked read-only, so success here means that the attribute
  // was dealt with on the way.
  EXPECT_TRUE(removeTree(tree));
  EXPECT_FALSE(entryExists(tree));
  EXPECT_TRUE(removeTree(tree));  // nothing there is already done
}

TEST(FilesWin, LogLinesAreAppendedToTheEnd) {
  TempFolder folder;
  const std::string log = text(folder / "update.log");
  // The folder is fresh, so the first call also has to create the log.
  appendToFile(log, "first\r\n");
  appendToFile(log, "second\r\n");
  EXPECT_EQ(TempFolder::read(folder / "update.log"), "first\r\nsecond\r\n");
  const LocalTime now = currentLocalTime();
  // The real clock is read, so only bounds can be checked; the month's range catches a count that
  // starts at 0.
  EXPECT_GE(now.year, 2024u);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
}

}  // namespace
}  // namespace ostrival
