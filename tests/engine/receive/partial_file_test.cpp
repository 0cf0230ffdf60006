// Partial files on real folders: hidden while written, checked, marked, renamed
// without replacing anything, never left behind, never written outside the root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/receive/partial_file.h"
#include "engine/security/hash.h"
#include "sdk/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

namespace fs = std::filesystem;
using rendalo::toUtf8;
using rendalo::toWide;

// Every entry below folder, links included, as relative paths.
std::vector<std::string> entriesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PartialFileTest : public ::testing::Test {
 protected:
  std::u16string root() const { return toWide(temp_.path().string()); }
  std::u16string at(const std::string& relative) const { return toWide((temp_ / relative).string()); }

  std::optional<PartialFile> make(const std::string& relative, std::uint64_t size,
                                  const std::string& checksum = "") {
    std::string reason;
    std::optional<PartialFile> file = PartialFile::create(at(relative), size, checksum, root(), &reason);
    EXPECT_TRUE(file) << reason;
    return file;
  }

  testing_support::TempFolder temp_;
};

TEST_F(PartialFileTest, HiddenWhileWrittenThenRenamedIntoPlace) {
  std::optional<PartialFile> file = make("sub/dir/notes.txt", 11, rendalo::asciiLower(sha256Hex("hello world")));
  ASSERT_TRUE(file);
  // The partial file lies hidden directly in the root, the final name is not there yet.
  EXPECT_EQ(toUtf8(file->partialPath()), (temp_ / ".notes.txt.rdpart").string());
  EXPECT_TRUE(fs::exists(temp_ / ".notes.txt.rdpart"));
  EXPECT_FALSE(fs::exists(temp_ / "sub/dir/notes.txt"));
  ASSERT_TRUE(file->write("hello "));
  ASSERT_TRUE(file->write("world"));
  EXPECT_FALSE(file->write("!")) << "a byte past the declared size";

  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("https://10.0.0.2:53317/", &finalPath, &reason, &failure)) << reason;
  EXPECT_EQ(toUtf8(finalPath), (temp_ / "sub/dir/notes.txt").string());
  EXPECT_EQ(testing_support::TempFolder::read(temp_ / "sub/dir/notes.txt"), "hello world");
  EXPECT_EQ(entriesBelow(temp_.path()), (std::vector<std::string>{"sub", "sub/dir", "sub/dir/notes.txt"}));
  EXPECT_FALSE(file->write("x")) << "closed after finishing";
  EXPECT_FALSE(file->finish("o", &finalPath, &reason, &failure));
}

TEST_F(PartialFileTest, SizeAndChecksumFailuresLeaveNoPartialFile) {
  struct Case {
    const char* what;
    std::uint64_t declared;
    std::string checksum;
    std::string content;
    std::string reason;
    std::int32_t failure;
  };
  const Case cases[] = {
      {"came short", 10, "", "12345", "it came short", kSenderSide},
      {"wrong checksum", 5, sha256Hex("other"), "12345", "its checksum does not agree", kChecksum},
  };
  for (const Case& c : cases) {
    std::optional<PartialFile> file = make("f.bin", c.declared, c.checksum);
    ASSERT_TRUE(file) << c.what;
    ASSERT_TRUE(file->write(c.content)) << c.what;
    std::u16string finalPath;
    std::string reason;
    std::int32_t failure = -1;
    EXPECT_FALSE(file->finish("o", &finalPath, &reason, &failure)) << c.what;
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(failure, c.failure);
    EXPECT_TRUE(entriesBelow(temp_.path()).empty()) << c.what;
  }
}

// Files larger than one buffer are hashed and written behind the writes: the bytes
// still arrive whole and in order, whether copied in or placed into the file's room
// (as the upload reads them), the checksum still decides, and a file dropped halfway
// leaves nothing.
TEST_F(PartialFileTest, LargeFilesInUnevenPiecesArriveWholeAndChecked) {
  std::string content(3 * 1048576 + 12345, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 11));
  const std::size_t pieces[] = {1, 16384, 300000, 7, 262144};
  // Every third piece goes into the file's room where that is offered.
  auto writeAll = [&](PartialFile& file, std::size_t upTo, bool useRoom = false) {
    for (std::size_t at = 0, n = 0; at < upTo; ++n) {
      std::size_t piece = std::min(pieces[n % std::size(pieces)], upTo - at);
      std::string_view bytes = std::string_view(content).substr(at, piece);
      if (useRoom && n % 3 != 0) {
        std::span<char> room = file.room();
        if (room.empty()) return false;
        bytes = bytes.substr(0, room.size());
        std::copy(bytes.begin(), bytes.end(), room.begin());
        bytes = std::string_view(room.data(), bytes.size());
      }
      if (!file.write(bytes)) return false;
      at += bytes.size();
    }
    return true;
  };
  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;

  std::optional<PartialFile> good = make("good.bin", content.size(), sha256Hex(content));
  ASSERT_TRUE(good);
  ASSERT_TRUE(writeAll(*good, content.size()));
  ASSERT_TRUE(good->finish("o", &finalPath, &reason, &failure)) << reason;
  EXPECT_TRUE(testing_support::TempFolder::read(temp_ / "good.bin") == content);

  std::optional<PartialFile> placed = make("placed.bin", content.size(), sha256Hex(content));
  ASSERT_TRUE(placed);
  ASSERT_TRUE(writeAll(*placed, content.size(), true));
  EXPECT_TRUE(placed->room().empty()) << "no room past the declared size";
  ASSERT_TRUE(placed->finish("o", &finalPath, &reason, &failure)) << reason;
  EXPECT_TRUE(testing_support::TempFolder::read(temp_ / "placed.bin") == content);

  std::optional<PartialFile> bad = make("bad.bin", content.size(), sha256Hex(content.substr(1)));
  ASSERT_TRUE(bad);
  ASSERT_TRUE(writeAll(*bad, content.size()));
  EXPECT_FALSE(bad->finish("o", &finalPath, &reason, &failure));
  EXPECT_EQ(failure, kChecksum);

  std::optional<PartialFile> dropped = make("dropped.bin", content.size(), sha256Hex(content));
  ASSERT_TRUE(dropped);
  ASSERT_TRUE(writeAll(*dropped, 2 * 1048576));
  dropped.reset();
  EXPECT_EQ(entriesBelow(temp_.path()), (std::vector<std::string>{"good.bin", "placed.bin"}));
}

TEST_F(PartialFileTest, DroppedOrDiscardedPartialFilesAreDeleted) {
  {
    std::optional<PartialFile> file = make("a.txt", 4);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("ab"));
  }
  EXPECT_TRUE(entriesBelow(temp_.path()).empty());
  std::optional<PartialFile> file = make("a.txt", 4);
  ASSERT_TRUE(file);
  file->discard();
  EXPECT_TRUE(entriesBelow(temp_.path()).empty());
  EXPECT_FALSE(file->write("ab"));
}

TEST_F(PartialFileTest, TakenPartialNamesAreNumbered) {
  temp_.write(".a.txt.rdpart", "someone else's");
  std::optional<PartialFile> file = make("a.txt", 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(toUtf8(file->partialPath()), (temp_ / ".a.txt.1.rdpart").string());
  file->discard();
  EXPECT_EQ(testing_support::TempFolder::read(temp_ / ".a.txt.rdpart"), "someone else's");
}

TEST_F(PartialFileTest, RenameNeverReplacesWhatIsThere) {
  std::optional<PartialFile> file = make("photo.jpg", 3);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  // Appears after the target path was chosen: a file, and a link to a file outside.
  temp_.write("photo.jpg", "old");
  testing_support::TempFolder outside;
  fs::path victim = outside.write("victim", "untouched");
  fs::create_symlink(victim, temp_ / "photo (1).jpg");

  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("o", &finalPath, &reason, &failure)) << reason;
  EXPECT_EQ(toUtf8(finalPath), (temp_ / "photo (2).jpg").string());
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
  EXPECT_FALSE(PartialFile::create(at("linked/deeper/x.txt"), 1, "", root(), &reason));
  EXPECT_TRUE(entriesBelow(outside.path()).empty());

  // A link planted where the partial file goes is not written through either.
  fs::path victim = outside.write("victim", "untouched");
  fs::create_symlink(victim, temp_ / ".y.txt.rdpart");
  std::optional<PartialFile> file = make("y.txt", 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(toUtf8(file->partialPath()), (temp_ / ".y.txt.1.rdpart").string());
  ASSERT_TRUE(file->write("z"));
  EXPECT_EQ(testing_support::TempFolder::read(victim), "untouched");
}

TEST_F(PartialFileTest, AFileWhereTheFolderGoesRefusesCreation) {
  temp_.write("taken", "a file");
  std::string reason;
  EXPECT_FALSE(PartialFile::create(at("taken/x.txt"), 1, "", root(), &reason));
  EXPECT_EQ(reason, "the folder could not be made");
  EXPECT_EQ(entriesBelow(temp_.path()), std::vector<std::string>{"taken"});
}

TEST_F(PartialFileTest, FinishedFilesCarryTheirOrigin) {
  // Probe whether this file system keeps user extended attributes at all.
  fs::path probe = temp_.write("probe", "");
  if (::setxattr(probe.c_str(), "user.test", "1", 1, 0) != 0) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes (" << std::strerror(errno)
                 << ")";
  }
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
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), "https://192.168.1.9:53317/");
}

TEST_F(PartialFileTest, OnlyThePartialFileCarriesThePartialMark) {
  std::optional<PartialFile> file = make("doc.pdf", 1);
  ASSERT_TRUE(file);
  std::string partial = toUtf8(file->partialPath());
  if (::getxattr(partial.c_str(), "user.ferrolan.partial", nullptr, 0) < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  }
  EXPECT_GE(::getxattr(partial.c_str(), "user.ferrolan.partial", nullptr, 0), 0) << std::strerror(errno);
  ASSERT_TRUE(file->write("x"));
  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("https://192.168.1.9:53317/", &finalPath, &reason, &failure)) << reason;
  EXPECT_LT(::getxattr(toUtf8(finalPath).c_str(), "user.ferrolan.partial", nullptr, 0), 0);
  EXPECT_EQ(errno, ENODATA);
}

// A tmpfs of 1 MiB mounted over a folder of the test; needs root.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& where) : where_(where) {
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
  SmallFileSystem disk(small);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::u16string root = toWide(small.string());
  std::string reason;
  std::uint64_t declared = 4u << 20;
  std::optional<PartialFile> file =
      PartialFile::create(root + u"/big.bin", declared, "", root, &reason);
  ASSERT_TRUE(file) << reason;
  std::string piece(64 * 1024, 'x');
  bool refused = false;
  for (std::uint64_t sent = 0; sent < declared && !refused; sent += piece.size()) {
    refused = !file->write(piece);
  }
  EXPECT_TRUE(refused) << "4 MiB cannot fit into 1 MiB";
  EXPECT_LT(file->written(), declared);
  file->discard();
  EXPECT_TRUE(entriesBelow(small).empty());
  EXPECT_GT(fs::space(small).available, 900u * 1024) << "the space was given back";
}

}  // namespace
}  // namespace localsend
