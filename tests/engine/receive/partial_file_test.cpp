// Partial files on real folders: hidden while written, checked, renamed into place,
// numbered when their name is taken, never left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/receive/partial_file.h"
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

TEST_F(PartialFileTest, HiddenWhileWrittenThenRenamedIntoPlace) {
  // The checksum is lower-cased here and passed just as sha256Hex gives it in other tests, so both
  // forms have to be accepted.
  std::optional<PartialFile> file = make("sub/dir/notes.txt", 11, base::asciiLower(sha256Hex("hello world")));
  ASSERT_TRUE(file);
  // The partial file lies hidden directly in the root, the final name is not there yet.
  EXPECT_EQ(toUtf8(file->partialPath()), pathOf(".notes.txt.rdpart"));
  EXPECT_TRUE(fs::exists(temp_ / ".notes.txt.rdpart"));
  EXPECT_FALSE(fs::exists(temp_ / "sub/dir/notes.txt"));
  ASSERT_TRUE(file->write("hello "));
  ASSERT_TRUE(file->write("world"));
  // 6 and 5 bytes have filled the declared 11. The refused byte does not spoil the file: finish
  // still succeeds with the content intact.
  EXPECT_FALSE(file->write("!")) << "a byte past the declared size";

  std::u16string finalPath;
  std::string reason;
  std::int32_t failure = -1;
  ASSERT_TRUE(file->finish("https://10.0.0.2:53317/", &finalPath, &reason, &failure)) << reason;
  EXPECT_EQ(toUtf8(finalPath), pathOf("sub/dir/notes.txt"));
  EXPECT_EQ(testing_support::TempFolder::read(temp_ / "sub/dir/notes.txt"), "hello world");
  EXPECT_EQ(entriesBelow(temp_.path()), (std::vector<std::string>{"sub", "sub/dir", "sub/dir/notes.txt"}));
  EXPECT_FALSE(file->write("x")) << "closed after finishing";
  // A file can be finished once; a second call reports failure and leaves the finished file alone.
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
  // In the first case 5 of 10 bytes arrive and no checksum is given, so the size decides. In the
  // second the size agrees, so the checksum does.
  const Case cases[] = {
      {"came short", 10, "", "12345", "it came short", kSenderSide},
      {"wrong checksum", 5, sha256Hex("other"), "12345", "its checksum does not agree", kChecksum},
  };
  for (const Case& c : cases) {
    // The same name is used in each round, which also relies on the round before having left
    // nothing.
    std::optional<PartialFile> file = make("f.bin", c.declared, c.checksum);
    ASSERT_TRUE(file) << c.what;
    // The writes themselves succeed; both faults come out in finish.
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
  // i * 131 alone would repeat every 256 bytes; i >> 11 changes the pattern from one stretch of
  // 2048 bytes to the next.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 11));
  const std::size_t pieces[] = {1, 16384, 300000, 7, 262144};
  // Every third piece goes into the file's room where that is offered.
  auto writeAll = [&](PartialFile& file, std::size_t upTo, bool useRoom = false) {
    for (std::size_t at = 0, n = 0; at < upTo; ++n) {
      std::size_t piece = std::min(pieces[n % std::size(pieces)], upTo - at);
      std::string_view bytes = std::string_view(content).substr(at, piece);
      // Pieces 0, 3, 6 and so on are copied in, and the two after each of them go through the
      // room, so both ways mix within one file.
      if (useRoom && n % 3 != 0) {
        std::span<char> room = file.room();
        // Bytes are still due at this point, so an empty room means that the file has failed.
        if (room.empty()) return false;
        // The room may be smaller than the piece. What does not fit is sent in the next round,
        // because at advances by the bytes written and not by the piece.
        bytes = bytes.substr(0, room.size());
        std::copy(bytes.begin(), bytes.end(), room.begin());
        // The view now points into the room itself, which hands write the bytes where they already
        // lie.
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

  // The hash leaves out the first byte, so the size agrees and the checksum alone can fail.
  std::optional<PartialFile> bad = make("bad.bin", content.size(), sha256Hex(content.substr(1)));
  ASSERT_TRUE(bad);
  ASSERT_TRUE(writeAll(*bad, content.size()));
  EXPECT_FALSE(bad->finish("o", &finalPath, &reason, &failure));
  EXPECT_EQ(failure, kChecksum);

  std::optional<PartialFile> dropped = make("dropped.bin", content.size(), sha256Hex(content));
  ASSERT_TRUE(dropped);
  // 2 MiB of a little over 3, so the file is dropped with bytes still due and perhaps some not yet
  // on disk.
  ASSERT_TRUE(writeAll(*dropped, 2 * 1048576));
  dropped.reset();
  // Neither bad.bin nor dropped.bin has left a final or a partial file.
  EXPECT_EQ(entriesBelow(temp_.path()), (std::vector<std::string>{"good.bin", "placed.bin"}));
}

TEST_F(PartialFileTest, DroppedOrDiscardedPartialFilesAreDeleted) {
  {
    // Deleted by its destructor at the end of this block, with neither finish nor discard called.
    std::optional<PartialFile> file = make("a.txt", 4);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("ab"));
  }
  EXPECT_TRUE(entriesBelow(temp_.path()).empty());
  std::optional<PartialFile> file = make("a.txt", 4);
  ASSERT_TRUE(file);
  file->discard();
  EXPECT_TRUE(entriesBelow(temp_.path()).empty());
  // discard leaves the object in place but closed, so later writes are refused even though the
  // size would allow them.
  EXPECT_FALSE(file->write("ab"));
}

TEST_F(PartialFileTest, TakenPartialNamesAreNumbered) {
  temp_.write(".a.txt.rdpart", "someone else's");
  // A declared size of 0 is accepted at creation.
  std::optional<PartialFile> file = make("a.txt", 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(toUtf8(file->partialPath()), pathOf(".a.txt.1.rdpart"));
  file->discard();
  // Discarding deletes the file's own numbered partial and not the one that held the first name.
  EXPECT_EQ(testing_support::TempFolder::read(temp_ / ".a.txt.rdpart"), "someone else's");
}

TEST_F(PartialFileTest, AFileWhereTheFolderGoesRefusesCreation) {
  temp_.write("taken", "a file");
  std::string reason;
  EXPECT_FALSE(PartialFile::create(at("taken/x.txt"), 1, "", root(), &reason));
  EXPECT_EQ(reason, "the folder could not be made");
  // The root itself could have taken a partial file; a refused creation leaves none there.
  EXPECT_EQ(entriesBelow(temp_.path()), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace localsend
