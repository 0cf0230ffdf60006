// The folder operations where POSIX shows more: sweeping partial files (by their mark,
// and by name where the disk keeps no marks), removing empty folders beside links, and
// the default folder from the XDG settings.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/receive/receive_folder.h"
#include "engine/receive/store_file_system.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using base::toUtf8;
using base::toWide;
using testing_support::TempFolder;

using testing_support::widePath;

// A file made as the receiver makes its partial files: new, and marked as one.
// Gives the error of the mark (0 when it was set).
int makeMarked(const fs::path& folder, const std::string& name, const std::string& content) {
  int error = 0;
  // The empty relative path opens the folder itself.
  std::optional<SystemHandle> opened = openFolderBelow(widePath(folder), u"", &error);
  std::optional<SystemHandle> file = opened ? createNewFile(*opened, toWide(name), &error) : std::nullopt;
  // A failure to open or create is returned like one of the mark, so 0 means that the file exists
  // and is marked.
  if (!file) return error;
  writeSome(*file, content, &error);
  return markPartial(*file);
}

TEST(SweepPartialFiles, DeletesOnlyMarkedPartialFilesOfTheFolderItself) {
  TempFolder temp;
  TempFolder outside;
  // This file serves twice: it probes whether marks can be kept here at all, and it is the target
  // of the link made below.
  if (int error = makeMarked(outside.path(), ".target.rdpart", "kept"); error != 0) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes (" << error << ")";
  }
  fs::path linkTarget = outside / ".target.rdpart";
  // All four are marked, but just the first two also have a leading dot and the .rdpart ending, in
  // either case. The other two must stay: the mark alone is not enough.
  for (const char* partial : {".a.jpg.rdpart", ".b.txt.3.RDPART", "visible.rdpart", ".notes.txt"}) {
    ASSERT_EQ(makeMarked(temp.path(), partial, "left by a crash"), 0) << partial;
  }
  fs::create_directories(temp / "sub");
  ASSERT_EQ(makeMarked(temp / "sub", ".c.rdpart", "not directly in the folder"), 0);
  // The reverse case: a fitting name without the mark is not enough either.
  temp.write(".mine.rdpart", "the user's own file of such a name");
  temp.write(".rdpart", "too short a name");
  fs::create_directories(temp / ".folder.rdpart");
  // The link has a fitting name and points to a marked file, so a sweep that followed it would
  // treat it as a partial file.
  fs::create_symlink(linkTarget, temp / ".link.rdpart");

  EXPECT_EQ(sweepPartialFiles(widePath(temp.path())), 2u);
  EXPECT_FALSE(fs::exists(temp / ".a.jpg.rdpart"));
  EXPECT_FALSE(fs::exists(temp / ".b.txt.3.RDPART"));
  for (const char* kept :
       {"visible.rdpart", ".notes.txt", "sub/.c.rdpart", ".mine.rdpart", ".rdpart", ".folder.rdpart"}) {
    EXPECT_TRUE(fs::exists(temp / kept)) << kept;
  }
  // is_symlink looks at the link itself, while exists on the target shows that nothing was deleted
  // through it.
  EXPECT_TRUE(fs::is_symlink(temp / ".link.rdpart"));
  EXPECT_TRUE(fs::exists(linkTarget));
  // An empty path and a missing folder count as nothing swept, not as an error.
  EXPECT_EQ(sweepPartialFiles(u""), 0u);
  EXPECT_EQ(sweepPartialFiles(widePath(temp / "missing")), 0u);
}

// ramfs keeps no user extended attributes; mounting it needs root.
TEST(SweepPartialFiles, WhereTheDiskKeepsNoMarksTheNameDecides) {
  TempFolder temp;
  if (::mount("ramfs", temp.path().c_str(), "ramfs", MS_NOSUID | MS_NODEV, nullptr) != 0) {
    GTEST_SKIP() << "mounting a ramfs needs root (" << std::strerror(errno) << ")";
  }
  // Declared after temp and so destroyed before it: the ramfs is gone by the time the temporary
  // folder is cleaned up. MNT_DETACH unmounts even while something still holds the disk open.
  struct Unmount {
    const fs::path& where;
    ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
  } unmount{temp.path()};
  // Setting the mark fails, but the file has been made by then and is one of the two swept below.
  EXPECT_NE(makeMarked(temp.path(), ".a.jpg.rdpart", "left by a crash"), 0);
  // Never marked, yet swept: without marks the name is all there is to go by.
  temp.write(".b.rdpart", "named like one");
  temp.write("c.txt", "a received file");
  EXPECT_EQ(sweepPartialFiles(widePath(temp.path())), 2u);
  EXPECT_TRUE(fs::exists(temp / "c.txt"));
}

TEST(RemoveEmptyFolders, RemovesEmptyFoldersKeepsFilesAndLinkTargets) {
  TempFolder temp;
  TempFolder outside;
  fs::create_directories(temp / "top/empty");
  fs::create_directories(temp / "top/deeper/and/deeper");
  temp.write("top/kept/file.txt", "data");
  fs::create_directories(outside / "emptyOutside");
  fs::create_symlink(outside / "emptyOutside", temp / "top/link");

  // The nested chain goes from the innermost folder up. top stays because it still holds
  // kept/file.txt and the link.
  removeEmptyFolders(widePath(temp / "top"));
  EXPECT_FALSE(fs::exists(temp / "top/empty"));
  EXPECT_FALSE(fs::exists(temp / "top/deeper"));
  EXPECT_EQ(TempFolder::read(temp / "top/kept/file.txt"), "data");
  EXPECT_TRUE(fs::is_symlink(temp / "top/link"));
  EXPECT_TRUE(fs::exists(outside / "emptyOutside"));

  fs::remove(temp / "top/kept/file.txt");
  // fs::remove takes away the link, not the folder behind it.
  fs::remove(temp / "top/link");
  // With the file and the link gone, kept is empty too, and then top itself is removed.
  removeEmptyFolders(widePath(temp / "top"));
  EXPECT_FALSE(fs::exists(temp / "top"));
  removeEmptyFolders(widePath(temp / "missing"));  // nothing there: nothing happens
}

TEST(RemoveEmptyFolders, ALinkGivenAsThePathIsLeftAlone) {
  TempFolder temp;
  fs::create_directories(temp / "real");
  fs::create_symlink(temp / "real", temp / "link");
  // The folder behind the link is empty, so following the link would have removed it.
  removeEmptyFolders(widePath(temp / "link"));
  EXPECT_TRUE(fs::exists(temp / "real"));
  EXPECT_TRUE(fs::is_symlink(temp / "link"));
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer that getenv gave.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    // A variable that was not set before is removed again, which differs from setting it to an
    // empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultReceiveFolder, FromUserDirsElseDownloadsInHome) {
  TempFolder temp;
  ScopedVariable home("HOME", (temp / "home").string());
  ScopedVariable config("XDG_CONFIG_HOME", (temp / "config").string());
  // No user-dirs.dirs has been written yet, so the fallback below HOME applies. The variables are
  // put back when the test ends.
  EXPECT_EQ(toUtf8(defaultReceiveFolder()), (temp / "home/Downloads").string());
  // The comment line is passed over and $HOME is replaced by its value; the absolute path further
  // down is taken as it stands.
  temp.write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(toUtf8(defaultReceiveFolder()), (temp / "home/Fetched").string());
  temp.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n");
  EXPECT_EQ(toUtf8(defaultReceiveFolder()), "/srv/incoming");
}

}  // namespace
}  // namespace localsend
