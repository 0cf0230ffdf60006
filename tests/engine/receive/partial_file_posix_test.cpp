// Partial files where POSIX shows more: links planted in the receive folder, the
// extended attributes of finished and partial files, and a full file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/receive/partial_file.h"
#include "engine/receive/receive_folder.h"
#include "engine/security/hash.h"
#include "base/text.h"
#include "tests/engine/receive/partial_file_fixture.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using base::toUtf8;
using base::toWide;
using PartialFileTest = PartialFileFixture;

TEST_F(PartialFileTest, RenameNeverReplacesWhatIsThere) {
  std::optional<PartialFile> file = make("photo.jpg", 3);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  // Appears after the target path was chosen: a file, and a link to a file outside.
  temp_.write("photo.jpg", "old");
  testing_support::TempFolder outside;
  fs::path victim = outside.write("victim", "untouched");
  // The first numbered name is taken as well, by a link. A rename that looked through links, or a
  // write through this one, would reach the victim file outside.
  fs::create_symlink(victim, temp_ / "photo (1).jpg");

  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("o", &finalPath, &reason, &failure)) << reason;
  // photo.jpg is held by a file and photo (1).jpg by a link. Both count as taken, so the number
  // goes on to 2.
  EXPECT_EQ(toUtf8(finalPath), pathOf("photo (2).jpg"));
  EXPECT_EQ(testing_support::TempFolder::read(temp_ / "photo.jpg"), "old");
  EXPECT_EQ(testing_support::TempFolder::read(victim), "untouched");
  EXPECT_EQ(testing_support::TempFolder::read(temp_ / "photo (2).jpg"), "new");
}

TEST_F(PartialFileTest, LinksInsideTheRootAreNeverFollowed) {
  testing_support::TempFolder outside;
  fs::create_symlink(outside.path(), temp_ / "linked");
  std::string reason;
  EXPECT_FALSE(PartialFile::create(at("linked/x.txt"), 1, "", root(), &reason));
  EXPECT_EQ(reason, "the folder could not be made");
  // Here a folder would have to be made behind the link; the check that outside is still empty
  // would show it.
  EXPECT_FALSE(PartialFile::create(at("linked/deeper/x.txt"), 1, "", root(), &reason));
  EXPECT_TRUE(entriesBelow(outside.path()).empty());

  // A link planted where the partial file goes is not written through either.
  fs::path victim = outside.write("victim", "untouched");
  fs::create_symlink(victim, temp_ / ".y.txt.rdpart");
  std::optional<PartialFile> file = make("y.txt", 1);
  ASSERT_TRUE(file);
  // The planted link makes the first partial name count as taken, so the file gets the next
  // candidate instead of opening the link.
  EXPECT_EQ(toUtf8(file->partialPath()), pathOf(".y.txt.1.rdpart"));
  ASSERT_TRUE(file->write("z"));
  EXPECT_EQ(testing_support::TempFolder::read(victim), "untouched");
}

TEST_F(PartialFileTest, FinishedFilesCarryTheirOrigin) {
  // Probe whether this file system keeps user extended attributes at all.
  fs::path probe = temp_.write("probe", "");
  if (::setxattr(probe.c_str(), "user.test", "1", 1, 0) != 0) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes (" << std::strerror(errno) << ")";
  }
  // Removed so that only the file under test lies in the folder.
  fs::remove(probe);
  std::optional<PartialFile> file = make("doc.pdf", 1);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("x"));
  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("https://192.168.1.9:53317/", &finalPath, &reason, &failure)) << reason;
  char value[128] = {};
  ssize_t size = ::getxattr(toUtf8(finalPath).c_str(), "user.xdg.origin.url", value, sizeof value);
  ASSERT_GT(size, 0) << std::strerror(errno);
  // getxattr adds no terminating zero, so the text is built from the returned size.
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), "https://192.168.1.9:53317/");
}

TEST_F(PartialFileTest, OnlyThePartialFileCarriesThePartialMark) {
  std::optional<PartialFile> file = make("doc.pdf", 1);
  ASSERT_TRUE(file);
  std::string partial = toUtf8(file->partialPath());
  // A null buffer of size 0 asks for the length alone. Just the errors for an unsupported
  // attribute lead to the skip; a mark that is simply absent goes on to fail the check below.
  if (::getxattr(partial.c_str(), "user.ferrolan.partial", nullptr, 0) < 0 &&
      (errno == ENOTSUP || errno == EOPNOTSUPP)) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  }
  EXPECT_GE(::getxattr(partial.c_str(), "user.ferrolan.partial", nullptr, 0), 0) << std::strerror(errno);
  ASSERT_TRUE(file->write("x"));
  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("https://192.168.1.9:53317/", &finalPath, &reason, &failure)) << reason;
  EXPECT_LT(::getxattr(toUtf8(finalPath).c_str(), "user.ferrolan.partial", nullptr, 0), 0);
  // ENODATA says that the file was found and has no such attribute; a wrong path would give ENOENT
  // and also a negative result.
  EXPECT_EQ(errno, ENODATA);
}

// A folder whose entries can be neither added, removed nor renamed, even by root
// (the immutable flag), until the guard ends; the files in it may still be written.
class FrozenFolder {
 public:
  // The descriptor stays open for the guard's whole life, because thaw needs it to take the flag
  // off again.
  explicit FrozenFolder(const fs::path& folder) : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    int flags = 0;
    if (folder_ < 0 || ::ioctl(folder_, FS_IOC_GETFLAGS, &flags) != 0) {
      why_ = std::string("the folder's flags cannot be read: ") + std::strerror(errno);
      return;
    }
    // The flags are read, changed and written back, so that the folder's other flags survive.
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(folder_, FS_IOC_SETFLAGS, &flags) != 0) {
      why_ = std::string("the folder cannot be made immutable (needs root and ext4 or alike): ") + std::strerror(errno);
      return;
    }
    // Set once the flag is really in place. A guard that failed earlier therefore has nothing to
    // thaw, and its why() holds the reason.
    frozen_ = true;
  }
  // Thawing comes before closing because it works through the descriptor. The descriptor is closed
  // even where freezing failed after the open.
  ~FrozenFolder() {
    thaw();
    if (folder_ >= 0) ::close(folder_);
  }
  void thaw() {
    int flags = 0;
    if (!frozen_ || ::ioctl(folder_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags &= ~FS_IMMUTABLE_FL;
    // frozen_ is cleared on success alone, so after a failed thaw the destructor tries once more.
    // Calling thaw twice does no harm, as the second call returns at the first check.
    if (::ioctl(folder_, FS_IOC_SETFLAGS, &flags) == 0) frozen_ = false;
  }
  bool frozen() const { return frozen_; }
  const std::string& why() const { return why_; }

 private:
  // Negative when the folder could not be opened.
  int folder_;
  bool frozen_ = false;
  std::string why_;
};

TEST_F(PartialFileTest, AFinishThatCanNeitherRenameNorRemoveLeavesThePartialFileMarked) {
  // Size and checksum both agree with the content, so finish gets as far as the rename and fails
  // there.
  std::optional<PartialFile> file = make("movie.mkv", 5, base::asciiLower(localsend::sha256Hex("movie")));
  ASSERT_TRUE(file);
  std::string partial = toUtf8(file->partialPath());
  if (::getxattr(partial.c_str(), "user.ferrolan.partial", nullptr, 0) < 0) {
    GTEST_SKIP() << "the temporary file system keeps no partial mark: the sweep goes by the name there";
  }
  ASSERT_TRUE(file->write("movie"));
  {
    // Frozen after the partial file was made, since no entry can be added later, and thawed at the
    // end of this block, since the sweep must be able to delete. The file's own attributes can
    // still change meanwhile, so a mark taken off too early would show.
    FrozenFolder frozen(temp_.path());
    if (!frozen.frozen()) GTEST_SKIP() << frozen.why();
    std::u16string finalPath;
    std::string reason;
    std::int32_t failure = -1;
    EXPECT_FALSE(file->finish("o", &finalPath, &reason, &failure));
    // EPERM is what Linux gives for a rename in an immutable folder.
    EXPECT_EQ(reason, "it could not be renamed (" + std::to_string(EPERM) + ")");
    EXPECT_EQ(failure, kThisSide);
    // Neither renamed nor removed: it is still there, and still a partial file.
    ASSERT_EQ(entriesBelow(temp_.path()), std::vector<std::string>{".movie.mkv.rdpart"});
    // The mark may go only once the rename has succeeded; without it the sweep would not know this
    // file as a partial one.
    EXPECT_GE(::getxattr(partial.c_str(), "user.ferrolan.partial", nullptr, 0), 0)
        << "the partial mark was taken off a file that never got its name";
  }
  // So the sweep at the next start takes it.
  EXPECT_EQ(sweepPartialFiles(root()), 1u);
  EXPECT_TRUE(entriesBelow(temp_.path()).empty());
}

// A tmpfs of 1 MiB mounted over a folder of the test; needs root.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& where) : where_(where) {
    // The mount needs an existing folder to cover.
    fs::create_directories(where);
    if (::getuid() != 0) {
      why_ = "needs root to mount a small file system";
    } else if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
      why_ = std::string("tmpfs could not be mounted: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree even while something in it is still open.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

TEST(PartialFileOnAFullDisk, AWriteThatDoesNotFitFailsWithNoPartialFileLeft) {
  testing_support::TempFolder temp;
  fs::path small = temp / "small";
  // Declared after temp and before file, so that at the end the file closes first, then the mount
  // goes, and last the folder below it.
  SmallFileSystem disk(small);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::u16string root = toWide(small.string());
  std::string reason;
  // 4194304 bytes, four times what the disk holds. Creation still succeeds; the lack of space
  // shows in the writes.
  std::uint64_t declared = 4u << 20;
  std::optional<PartialFile> file = PartialFile::create(root + u"/big.bin", declared, "", root, &reason);
  ASSERT_TRUE(file) << reason;
  std::string piece(64 * 1024, 'x');
  bool refused = false;
  // 64 pieces of 65536 bytes would make up the declared size, and 16 already equal the whole disk.
  // The loop stops at the first refusal, whichever piece meets it.
  for (std::uint64_t sent = 0; sent < declared && !refused; sent += piece.size()) {
    refused = !file->write(piece);
  }
  EXPECT_TRUE(refused) << "4 MiB cannot fit into 1 MiB";
  EXPECT_LT(file->written(), declared);
  // Discarded while the disk is still mounted, so that the entries and the free space can be
  // looked at.
  file->discard();
  EXPECT_TRUE(entriesBelow(small).empty());
  // 921600 of 1048576 bytes, which leaves room for what the file system itself uses.
  EXPECT_GT(fs::space(small).available, 900u * 1024) << "the space was given back";
}

}  // namespace
}  // namespace localsend
