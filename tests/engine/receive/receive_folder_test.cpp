// The folder operations on real trees: the folder check, making a folder with its
// parents, and the free space.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/receive/receive_folder.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using base::toWide;
using testing_support::TempFolder;

using testing_support::widePath;

TEST(FolderUsable, ExistingOrCreatableUnderAFolder) {
  TempFolder temp;
  temp.write("file", "x");
  fs::create_directories(temp / "dir");
  struct Case {
    std::string path;
    bool usable;
  };
  // A missing folder is usable if the nearest existing one above it is a folder: for dir/not/yet
  // that is dir. Below a plain file nothing can be made, and trailing slashes do not matter.
  const Case cases[] = {
      {(temp / "dir").string(), true},
      {(temp / "dir").string() + "//", true},
      {(temp / "dir/not/yet").string(), true},
      {(temp / "file").string(), false},
      {(temp / "file/below").string(), false},
      {"/", true},
      {"", false},
      {"relative-and-missing", false},
  };
  for (const Case& c : cases) EXPECT_EQ(folderUsable(toWide(c.path)), c.usable) << c.path;
}

TEST(EnsureFolder, MakesMissingParentsAndRefusesFiles) {
  TempFolder temp;
  temp.write("file", "x");
  EXPECT_TRUE(ensureFolder(widePath(temp / "a/b/c")));
  EXPECT_TRUE(fs::is_directory(temp / "a/b/c"));
  // A folder that already exists counts as success, so the call can be repeated.
  EXPECT_TRUE(ensureFolder(widePath(temp / "a/b/c")));
  EXPECT_FALSE(ensureFolder(widePath(temp / "file")));
  // The parent is a plain file, so there is no place to make x.
  EXPECT_FALSE(ensureFolder(widePath(temp / "file/x")));
}

TEST(FreeSpace, KnownForAFolderAndZeroWhenUnknown) {
  TempFolder temp;
  EXPECT_GT(freeSpace(widePath(temp.path())), 0u);
  // Zero stands for unknown as well as for a full disk; callers cannot tell the two apart.
  EXPECT_EQ(freeSpace(widePath(temp / "missing")), 0u);
}

}  // namespace
}  // namespace localsend
