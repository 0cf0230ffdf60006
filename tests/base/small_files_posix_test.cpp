// Whole small files on POSIX files: what lies at the names beforehand (links planted
// there, a FIFO) must not make a read wait or a write land in another file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/small_files.h"
#include "tests/support/temp_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

TEST(SmallFilesPosix, ReplacingWriteReplacesLinksAtBothNamesAndNeverWritesThroughThem) {
  TempFolder folder;
  const fs::path elsewhere = folder.write("elsewhere/known-devices.json", "not ours to change");
  const fs::path file = folder / "device-names";
  struct Case {
    const char* what;
    const char* linkName;  // the name in the folder that is a link to elsewhere
  };
  const Case cases[] = {
      {"a link at the temporary name", "device-names.new"},
      {"a link at the file's own name", "device-names"},
  };
  for (const Case& c : cases) {
    fs::remove(file);
    fs::create_symlink(elsewhere, folder / c.linkName);
    ASSERT_TRUE(writeReplacing(file, "Phone\n")) << c.what;
    EXPECT_EQ(TempFolder::read(elsewhere), "not ours to change") << c.what;
    EXPECT_FALSE(fs::is_symlink(file)) << c.what;
    EXPECT_EQ(TempFolder::read(file), "Phone\n") << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "device-names.new"))) << c.what;
  }
}

TEST(SmallFilesPosix, AFileLeftAtTheTemporaryNameIsReplaced) {
  TempFolder folder;
  folder.write("settings.json.new", "left by a crash, and longer than the new text");
  ASSERT_TRUE(writeReplacing(folder / "settings.json", "{}\n"));
  EXPECT_EQ(TempFolder::read(folder / "settings.json"), "{}\n");
}

TEST(SmallFilesPosix, AFifoIsRefusedWithoutWaitingForAWriter) {
  TempFolder folder;
  const fs::path fifo = folder / "pin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string text = "untouched";
  // Without a writer, a blocking open would never return; the test's timeout is the guard.
  EXPECT_FALSE(readSmallFile(fifo, 4096, &text));
  EXPECT_EQ(text, "untouched");
}

}  // namespace
}  // namespace base
