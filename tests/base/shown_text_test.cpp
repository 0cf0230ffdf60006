// The one rule for a peer's text before a person, walked as a table of every class of
// character and its neighbours: what is shown, what is copied, and how JSON for a
// terminal writes it.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "base/shown_text.h"
#include "base/text.h"

namespace base {
namespace {

struct CharCase {
  const char* what;
  std::string utf8;  // one character
  PeerChar kind;
};

// Each range of the rule with the characters just outside it, which stay.
const CharCase kChars[] = {
    {"NUL", std::string(1, '\0'), PeerChar::control},
    {"ESC", "\x1b", PeerChar::control},
    {"tab", "\t", PeerChar::control},
    {"line feed", "\n", PeerChar::control},
    {"carriage return", "\r", PeerChar::control},
    {"unit separator", "\x1f", PeerChar::control},
    {"space", " ", PeerChar::plain},
    {"tilde", "~", PeerChar::plain},
    {"DEL", "\x7f", PeerChar::control},
    {"U+0080", "\xc2\x80", PeerChar::control},
    {"CSI U+009B", "\xc2\x9b", PeerChar::control},
    {"OSC U+009D", "\xc2\x9d", PeerChar::control},
    {"U+009F", "\xc2\x9f", PeerChar::control},
    {"no-break space U+00A0", "\xc2\xa0", PeerChar::plain},
    {"arabic letter mark U+061C", "\u061C", PeerChar::mark},
    {"U+061B", "\u061B", PeerChar::plain},
    {"hair space U+200A", "\u200A", PeerChar::plain},
    {"zero width space U+200B", "\u200B", PeerChar::mark},
    {"zero width non-joiner U+200C", "\u200C", PeerChar::mark},
    {"zero width joiner U+200D", "\u200D", PeerChar::mark},
    {"left-to-right mark U+200E", "\u200E", PeerChar::mark},
    {"right-to-left mark U+200F", "\u200F", PeerChar::mark},
    {"hyphen U+2010", "\u2010", PeerChar::plain},
    {"U+2027", "\u2027", PeerChar::plain},
    {"line separator U+2028", "\u2028", PeerChar::mark},
    {"paragraph separator U+2029", "\u2029", PeerChar::mark},
    {"embedding U+202A", "\u202A", PeerChar::mark},
    {"right-to-left override U+202E", "\u202E", PeerChar::mark},
    {"narrow no-break space U+202F", "\u202F", PeerChar::plain},
    {"medium math space U+205F", "\u205F", PeerChar::plain},
    {"word joiner U+2060", "\u2060", PeerChar::mark},
    {"invisible plus U+2064", "\u2064", PeerChar::mark},
    {"isolate U+2066", "\u2066", PeerChar::mark},
    {"pop isolate U+2069", "\u2069", PeerChar::mark},
    {"U+206A", "\u206A", PeerChar::plain},
    {"byte order mark U+FEFF", "\uFEFF", PeerChar::mark},
    {"replacement U+FFFD", "\uFFFD", PeerChar::plain},
    {"Chinese", "中", PeerChar::plain},
    {"emoji", "\U0001F600", PeerChar::plain},
};

char32_t onlyCodePoint(const std::string& utf8) {
  std::u16string wide = toWide(utf8);
  if (wide.size() == 2) return 0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00);
  return wide.at(0);
}

TEST(ShownText, EveryClassOfCharacterIsShownCopiedAndEscapedByOneRule) {
  for (const CharCase& c : kChars) {
    SCOPED_TRACE(c.what);
    const std::string text = "a" + c.utf8 + "b";
    EXPECT_EQ(peerCharKind(onlyCodePoint(c.utf8)), c.kind);

    const std::string shown = c.kind == PeerChar::control ? " " : c.kind == PeerChar::mark ? "_" : c.utf8;
    EXPECT_EQ(shownText(text), "a" + shown + "b");

    // Copies keep tab and line breaks, lose every other control, keep marks.
    const bool keptInCopies = c.kind != PeerChar::control || c.utf8 == "\t" || c.utf8 == "\n" || c.utf8 == "\r";
    bool leftOut = !keptInCopies;
    EXPECT_EQ(copiedText(text, &leftOut), keptInCopies ? text : "ab");
    EXPECT_EQ(leftOut, !keptInCopies);

    // JSON for a terminal writes none of the rule's characters raw, yet reads back the same.
    const std::string escaped = Json(text).dump(JsonEscapes::peerChars);
    if (c.kind == PeerChar::plain) {
      EXPECT_NE(escaped.find(c.utf8), std::string::npos) << escaped;
    } else {
      EXPECT_EQ(escaped.find(c.utf8), std::string::npos) << escaped;
      for (unsigned char byte : escaped) EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << escaped;
    }
    std::optional<Json> back = Json::parse(escaped);
    ASSERT_TRUE(back.has_value()) << escaped;
    EXPECT_EQ(back->str(), text);
  }
}

TEST(ShownText, NamesThatHideCharactersDoNotReadAsAnother) {
  // Zero-width and direction characters inside an alias leave a visible mark.
  EXPECT_EQ(shownText("Legit\u200Bpeer"), "Legit_peer");
  EXPECT_EQ(shownText("Legit peer\uFEFF"), "Legit peer_");
  EXPECT_EQ(shownText("invoice\u202Efdp.exe"), "invoice_fdp.exe");
  // Escape sequences lose their introducer, so the rest is inert text.
  EXPECT_EQ(shownText("Evil\x1b[2J\xc2\x9b"
                      "31m"),
            "Evil [2J 31m");
  // A lone byte 0x9B (the 8-bit CSI) is ill-formed UTF-8 and never passes raw.
  EXPECT_EQ(shownText("a\x9b"
                      "b"),
            "a\uFFFD"
            "b");
  EXPECT_EQ(shownText(""), "");
}

TEST(ShownText, LinesKeepTheirBreaksAndLoseEverythingElse) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"one\r\ntwo\x1b[2J\nthree\u202E", "one\ntwo [2J\nthree_"},
      {"\n\n", "\n\n"},
      {"a\rb\tc", "a b c"},
      {"end\r", "end "},
      {"x\u2028y", "x_y"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shownLinesText(c.text), c.expected) << c.text;
}

TEST(ShownText, CopiesLoseTerminalSequencesAndSayWhenTheyDid) {
  struct Case {
    std::string text;
    std::string copied;
    bool leftOut;
  };
  const Case cases[] = {
      // Ends a bracketed paste, then runs a command.
      {"ok\x1b[201~rm -rf ~\n", "ok[201~rm -rf ~\n", true},
      // Sets the terminal's clipboard, with the 8-bit OSC too.
      {"\x1b]52;c;ZXZpbA==\x07\xc2\x9d"
       "52;c;x\xc2\x9c",
       "]52;c;ZXZpbA==52;c;x", true},
      {"line one\r\n\tline two", "line one\r\n\tline two", false},
      {"العربية\u200F and 👨\u200D👩", "العربية\u200F and 👨\u200D👩", false},
      {std::string("nul\0byte", 8), "nulbyte", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    bool leftOut = !c.leftOut;
    EXPECT_EQ(copiedText(c.text, &leftOut), c.copied) << c.text;
    EXPECT_EQ(leftOut, c.leftOut) << c.text;
  }
  EXPECT_EQ(copiedText("a\x1b"
                       "b",
                       nullptr),
            "ab");
}

TEST(ShownText, JsonForATerminalEscapesKeysAndNestedValuesAndTheDefaultStaysData) {
  Json value = Json::makeObject(
      {{"version", "2.1\u202E"}, {"k\xc2\x9b", Json::makeArray({"\x7f", "\u200B", "\x1b[31m", "中"})}});
  EXPECT_EQ(value.dump(JsonEscapes::peerChars),
            R"({"k\u009b":["\u007f","\u200b","\u001b[31m","中"],"version":"2.1\u202e"})");
  // The form every file and message uses keeps what JSON allows raw, byte for byte.
  EXPECT_EQ(value.dump(), "{\"k\xc2\x9b\":[\"\x7f\",\"\u200B\",\"\\u001b[31m\",\"中\"],\"version\":\"2.1\u202E\"}");
  EXPECT_EQ(value.dump(), value.dump(JsonEscapes::required));
  std::optional<Json> back = Json::parse(value.dump(JsonEscapes::peerChars));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->dump(), value.dump());
}

}  // namespace
}  // namespace base
