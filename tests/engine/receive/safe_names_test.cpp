// How a sender's file name becomes a relative path inside the receive folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/receive/safe_names.h"
#include "base/text.h"

namespace localsend {
namespace {

// The separator goes between parts and not before the first, so count is the number of path
// components: "d", 3, "/" gives "d/d/d". A count of zero gives an empty string.
std::string repeated(const std::string& part, int count, const std::string& separator) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? separator : "") + part;
  return text;
}

TEST(SafeRelativePath, TableOfSenderNames) {
  struct Case {
    std::string name;
    std::optional<std::string> expected;  // none: refused
  };
  // A colon right after the first letter marks a drive and refuses the whole name, while one
  // further in ("a<b>c:d") only becomes an underscore. A device name is recognised by what stands
  // before the first dot, less trailing spaces, so "NUL .tar.gz" is prefixed but "COM10" is not.
  // Some literals are split in two because a hex escape takes in every hex digit after it: joined,
  // the "31" after \x9b would become part of the escape. The last row holds characters just
  // outside the replaced ranges, which must come through unchanged.
  const Case cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"dir/sub/file.txt", "dir/sub/file.txt"},
      {"dir\\sub\\file.txt", "dir/sub/file.txt"},
      // Roots, shares and drives.
      {"/etc/passwd", std::nullopt},
      {"\\windows\\x", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"//server/share/x", std::nullopt},
      {"C:\\x", std::nullopt},
      {"c:x", std::nullopt},
      // Steps up anywhere, and components that are only dots.
      {"..", std::nullopt},
      {"a/../b", std::nullopt},
      {"a\\..\\b", std::nullopt},
      {"a/..", std::nullopt},
      {"...", std::nullopt},
      {"a/..../b", std::nullopt},
      {".. /x", std::nullopt},
      {"..a/b..", "..a/b"},
      // Dropped components.
      {"a/./b", "a/b"},
      {"a//b", "a/b"},
      {"a/ /b", "a/b"},
      {".", "\xE6\x96\x87\xE4\xBB\xB6"},
      {"", "\xE6\x96\x87\xE4\xBB\xB6"},
      {"./", "\xE6\x96\x87\xE4\xBB\xB6"},
      // Trailing dots and spaces, leading spaces.
      {"  name. .", "name"},
      {"dir . /file.txt. ", "dir/file.txt"},
      // Device names, with and without extensions.
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Com1.log", "_Com1.log"},
      {"NUL .tar.gz", "_NUL .tar.gz"},
      {"dir/aux/x", "dir/_aux/x"},
      {"LPT\xC2\xB9", "_LPT\xC2\xB9"},
      {"conin$", "_conin$"},
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"COMA", "COMA"},
      // Characters some file systems refuse, control and direction characters.
      {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
      {"tab\there\x7F", "tab_here_"},
      {"evil\xE2\x80\xAEgpj.exe", "evil_gpj.exe"},
      {"x\xE2\x81\xA6y\xD8\x9Cz", "x_y_z"},
      // C1 controls (U+009B starts an escape sequence) and invisible format characters.
      {"e\xc2\x9b"
       "31mf.txt",
       "e_31mf.txt"},
      {"\xc2\x80"
       "a\xc2\x9f"
       "b\xc2\xa0"
       "c",
       "_a_b\xc2\xa0"
       "c"},
      {"in\u200Bvoice\u200C\u200D\u2028\u2029\u2060\u2064\uFEFF.pdf", "in_voice_______.pdf"},
      {"dir\u200B/fi\u202Ale", "dir_/fi_le"},
      {"\u200A\u2027\u206A", "\u200A\u2027\u206A"},
  };
  for (const Case& c : cases) {
    std::optional<std::u16string> path = safeRelativePath(c.name);
    // Both sides must agree on refusal before either is read. The assertion ends the test at the
    // first disagreement, so the dereference of c.expected below cannot meet an empty optional.
    ASSERT_EQ(path.has_value(), c.expected.has_value()) << c.name;
    if (path) {
      // The path comes back as UTF-16 and the table is written in UTF-8, so the result is
      // converted before comparing.
      EXPECT_EQ(base::toUtf8(*path), *c.expected) << c.name;
    }
  }
}

// The limit applies to the components that remain after splitting at either kind of slash. Joining
// 32 parts with "/./" makes 63 pieces, but the 31 single dots are dropped and 32 are left, which
// is still allowed.
TEST(SafeRelativePath, AtMostThirtyTwoComponents) {
  EXPECT_TRUE(safeRelativePath(repeated("d", 32, "/")));
  EXPECT_FALSE(safeRelativePath(repeated("d", 33, "/")));
  EXPECT_FALSE(safeRelativePath(repeated("d", 33, "\\")));
  // Dropped components do not count.
  EXPECT_TRUE(safeRelativePath(repeated("d", 32, "/./")));
}

TEST(SafeRelativePath, LongComponentsAreCutKeepingTheExtension) {
  std::optional<std::u16string> path = safeRelativePath(std::string(300, 'a') + ".jpeg");
  ASSERT_TRUE(path);
  // The input has 305 characters. The five of ".jpeg" are kept and the stem gives up the rest: 195
  // + 5 = 200.
  EXPECT_EQ(*path, std::u16string(195, u'a') + u".jpeg");
  path = safeRelativePath("_" + std::string(300, 'b'));
  ASSERT_TRUE(path);
  // With no extension to keep, the 301 characters are simply cut to the limit of 200.
  EXPECT_EQ(path->size(), 200u);
}

TEST(SafeRelativePath, LongChineseNamesFitALinuxFileNameWithRoomForThePartialFile) {
  std::string name;
  // With ".txt" this makes 124 UTF-16 units, well below the 200 allowed, but 364 bytes in UTF-8.
  // So only the byte limit can force a cut here.
  for (int i = 0; i < 120; ++i) name += "\xe6\x96\x87";  // 360 bytes of one CJK character
  std::optional<std::u16string> path = safeRelativePath(name + ".txt");
  ASSERT_TRUE(path);
  std::string bytes = base::toUtf8(*path);
  EXPECT_LE(bytes.size(), kMaxComponentBytes);
  // Whole characters of three bytes are removed, so at most two bytes may stay unused. A larger
  // gap would mean that one character too many was cut.
  EXPECT_GT(bytes.size(), kMaxComponentBytes - 3);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), ".txt");
  // The sample text stands for what may be added around a name while it is being received: a
  // leading dot, a number in brackets, a second number and the ending. That is 20 bytes, so the
  // name itself may take at most 235 of the 255.
  EXPECT_LE(bytes.size() + std::string(". (9999).9999.rdpart").size(), 255u);
}

TEST(CutName, KeepsShortExtensionsAndNeverSplitsASurrogatePair) {
  struct Case {
    std::u16string name;
    std::size_t limit;
    std::u16string expected;
  };
  // Limits count UTF-16 units and include the extension. "abcdef.txt" at 8 keeps the four units of
  // ".txt" and four of the stem. The emoji takes two units, so the last name is 7 long; at 6 only
  // two units remain for the stem, the second would be half a pair, and the result is "a.txt", one
  // shorter than the limit.
  const Case cases[] = {
      {u"short.txt", 200, u"short.txt"},
      {u"abcdef.txt", 8, u"abcd.txt"},
      {u".abcdefghij", 5, u".abcd"},                            // a dot first is no extension
      {u"ab.c" + std::u16string(20, u'x'), 10, u"ab.cxxxxxx"},  // extension too long
      {u"a\U0001F600b", 2, u"a"},                               // pair cut in half: dropped
      {u"a\U0001F600.txt", 7, u"a\U0001F600.txt"},              // fits
      {u"a\U0001F600.txt", 6, u"a.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutName(c.name, c.limit), c.expected) << base::toUtf8(c.name);
  }
}

TEST(PartialFileName, HiddenWithTheEndingInAnyCaseAndReceivedNamesNeverLikeIt) {
  struct Case {
    std::u16string name;
    bool partial;
    std::u16string received;
  };
  // A partial name needs a leading dot, the ending, and at least one character between them:
  // "..rdpart" qualifies, ".rdpart" does not. For a received file only the dot of the ending turns
  // into an underscore; the case of the letters stays, and names that are not partial pass
  // unchanged.
  const Case cases[] = {
      {u".a.jpg.rdpart", true, u".a.jpg_rdpart"},
      {u".b.txt.3.RDPART", true, u".b.txt.3_RDPART"},
      {u".x.RdPart", true, u".x_RdPart"},
      {u"..rdpart", true, u"._rdpart"},
      {u".rdpart", false, u".rdpart"},  // too short
      {u"visible.rdpart", false, u"visible.rdpart"},
      {u".a.rdpart.txt", false, u".a.rdpart.txt"},
      {u".a_rdpart", false, u".a_rdpart"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPartialFileName(c.name), c.partial) << base::toUtf8(c.name);
    EXPECT_EQ(unlikePartialFileName(c.name), c.received) << base::toUtf8(c.name);
    // This checks the rule itself, apart from the exact spelling: whatever the input, the changed
    // name must no longer be taken for a partial file.
    EXPECT_FALSE(isPartialFileName(unlikePartialFileName(c.name))) << base::toUtf8(c.name);
  }
}

// Only the last dot starts an extension, and a leading dot starts none, so ".profile" gets its
// number at the end. The last argument marks a folder, whose dots are plain text: "v1.2" becomes
// "v1.2 (1)" and not "v1 (1).2".
TEST(NumberedName, SuffixBeforeTheExtensionOfFilesOnly) {
  EXPECT_EQ(numberedName(u"photo.jpg", 1, false), u"photo (1).jpg");
  EXPECT_EQ(numberedName(u"a.tar.gz", 12, false), u"a.tar (12).gz");
  EXPECT_EQ(numberedName(u".profile", 2, false), u".profile (2)");
  EXPECT_EQ(numberedName(u"README", 3, false), u"README (3)");
  EXPECT_EQ(numberedName(u"v1.2", 1, true), u"v1.2 (1)");
}

}  // namespace
}  // namespace localsend
