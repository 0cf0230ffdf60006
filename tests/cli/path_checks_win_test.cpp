// What the commands check of a user's paths on Windows, against real files in a
// temporary folder: what can be sent, which folder takes files, and the system's words
// when not.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/path_checks.h"
#include "cli/system_words.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_cli {
namespace {

// Runs whyNotSendable and folderTakesFiles on real files, folders, a pipe and device names. Both
// take UTF-8, so paths go through this helper, which copies the wide characters one by one; that
// loses nothing, as wchar_t has 16 bits on Windows. Where the system words a refusal, the expected
// text comes from systemMessage with the error code, so the tests hold in any system language.
std::string utf8(const std::filesystem::path& path) {
  const std::wstring native = path.native();
  return base::toUtf8(std::u16string(native.begin(), native.end()));
}

class PathChecksWin : public ::testing::Test {
 protected:
  // Made anew for each test, so no test sees another's files.
  testing_support::TempFolder folder;
};

TEST_F(PathChecksWin, FilesAndFoldersAreSendableAndOtherThingsSayWhyNot) {
  const std::filesystem::path file = folder.write("a.txt", "a");
  const std::filesystem::path named = folder.path() / L"\u5F20 photo.jpg";
  std::ofstream(named) << "b";
  std::filesystem::create_directories(folder / "album");
  // The pipe's name exists only while a handle to it is open, so it is closed after the device
  // checks.
  HANDLE pipe = ::CreateNamedPipeW(L"\\\\.\\pipe\\ferrolan-cli-path-checks", PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE,
                                   PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    std::string path;
    std::string why;
  };
  // An empty reason means sendable. A missing file and a missing parent folder have different
  // error codes, and so different words.
  const Case cases[] = {
      {utf8(file), ""},
      {utf8(named), ""},
      {utf8(folder / "album"), ""},
      {utf8(folder.path()) + "/album/", ""},  // either separator
      {utf8(folder / "missing.txt"), systemMessage(ERROR_FILE_NOT_FOUND)},
      {utf8(folder / "missing" / "a.txt"), systemMessage(ERROR_PATH_NOT_FOUND)},
  };
  for (const Case& test : cases) EXPECT_EQ(whyNotSendable(test.path), test.why) << test.path;
  // A pipe or a device is no file; which words say so is the system's choice.
  for (const char* device : {"\\\\.\\pipe\\ferrolan-cli-path-checks", "NUL", "CON"})
    EXPECT_NE(whyNotSendable(device), "") << device;
  ::CloseHandle(pipe);
}

TEST_F(PathChecksWin, AFileOpenedWithoutSharingIsNotSendableUntilItIsClosed) {
  const std::filesystem::path file = folder.write("locked.bin", "x");
  // The share mode of 0 refuses every other opening that wants to read or write until this handle
  // is closed.
  HANDLE locked = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_EQ(whyNotSendable(utf8(file)), systemMessage(ERROR_SHARING_VIOLATION));
  // If systemMessage gave nothing, the comparison above could hold with "" on both sides, which
  // would mean sendable.
  EXPECT_FALSE(systemMessage(ERROR_SHARING_VIOLATION).empty());
  ::CloseHandle(locked);
  EXPECT_EQ(whyNotSendable(utf8(file)), "");
}

TEST_F(PathChecksWin, AMissingFolderIsMadeWithItsParentsAndTheProbeLeavesNothingBehind) {
  // None of the three levels exists yet, and the middle one has a name outside ASCII.
  const std::filesystem::path inbox = folder.path() / L"in" / L"\u5F20" / L"box";
  std::string reason;
  ASSERT_TRUE(folderTakesFiles(utf8(inbox), &reason)) << reason;
  EXPECT_TRUE(std::filesystem::is_directory(inbox));
  EXPECT_TRUE(std::filesystem::is_empty(inbox));
  ASSERT_TRUE(folderTakesFiles(utf8(inbox), &reason)) << reason;  // and once it is there
  EXPECT_TRUE(std::filesystem::is_empty(inbox));
}

TEST_F(PathChecksWin, AFileOrAPathThroughAFileTakesNoFiles) {
  const std::filesystem::path file = folder.write("plain", "x");
  struct Case {
    std::filesystem::path path;
    std::string reason;
  };
  const Case cases[] = {
      {file, "not a folder"},
      {file / "below", systemMessage(ERROR_PATH_NOT_FOUND)},
  };
  for (const Case& test : cases) {
    // Fresh for each case, so a reason left from the case before cannot pass for this one.
    std::string reason;
    EXPECT_FALSE(folderTakesFiles(utf8(test.path), &reason)) << utf8(test.path);
    EXPECT_EQ(reason, test.reason) << utf8(test.path);
  }
}

}  // namespace
}  // namespace ferrolan_cli
