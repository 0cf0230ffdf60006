// Columns a terminal gives each kind of character, and the text sums that the command
// line's table and the terminal host's layout line up by.
#include <gtest/gtest.h>

#include <string>

#include "base/text_width.h"

namespace base {
namespace {

TEST(TextWidth, ColumnsOfEachKindOfCharacter) {
  struct Case {
    const char* what;
    char32_t c;
    int columns;
  };
  const Case cases[] = {
      {"letter", U'a', 1},
      {"tilde, last printable ASCII", U'~', 1},
      {"NUL", 0x0000, 0},
      {"escape", 0x001B, -1},
      {"delete", 0x007F, -1},
      {"C1 CSI", 0x009B, -1},
      {"no-break space", 0x00A0, 1},
      {"combining acute", 0x0301, 0},
      {"unassigned U+0378", 0x0378, -1},
      {"Hangul jamo lead", 0x1100, 2},
      {"Hangul jamo vowel", 0x1160, 0},
      {"zero width space", 0x200B, 0},
      {"right-to-left mark", 0x200F, 0},
      {"ideographic comma", 0x3001, 2},
      {"CJK ideograph", 0x4E2D, 2},
      {"last CJK ideograph", 0x9FFF, 2},
      {"Hangul syllable", 0xAC00, 2},
      {"high surrogate", 0xD800, -1},
      {"private use", 0xE000, 1},
      {"variation selector 16", 0xFE0F, 0},
      {"fullwidth A", 0xFF21, 2},
      {"halfwidth katakana", 0xFF76, 1},
      {"replacement character", 0xFFFD, 1},
      {"rocket emoji", 0x1F680, 2},
      {"grinning face", 0x1F600, 2},
      {"CJK extension B", 0x20000, 2},
      {"tag character", 0xE0041, 0},
      {"last code point", 0x10FFFF, -1},
      {"past the last code point", 0x110000, -1},
      {"far past it", 0xFFFFFFFF, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(codePointColumns(c.c), c.columns) << c.what;
}

TEST(TextWidth, TextColumnsCountWideNarrowAndNone) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"Brave Mango", 11},
      {"手机", 4},
      {"e\xcc\x81", 1},  // a combining accent takes no column
      {"a\xe2\x80\x8b"
       "b",
       2},                         // nor does a zero width space
      {"\xf0\x9f\x9a\x80 go", 5},  // an emoji takes two
      {"\x1b[2J", 4},              // a control counts for the stand-in put in its place
      {"\xff\xe4\xb8", 2},         // ill-formed bytes read as two U+FFFD
      {"中文 and English", 16},
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(textColumns(text), columns) << text;
}

}  // namespace
}  // namespace base
