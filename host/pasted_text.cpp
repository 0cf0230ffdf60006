/*
 * Cleans pasted text for the query, working on whole code points, and makes the separate form that
 * shows its line breaks as marks.
 */
#include "host/pasted_text.h"

#include "base/text.h"

namespace ferrolan_term {

std::string pastedText(std::string_view pasted) {
  const std::u32string points = base::toCodePoints(pasted);
  std::string text;
  text.reserve(pasted.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == U'\r') {
      text += '\n';
      // Skips the second half of a pair: "a\r\nb" gets one break, "a\r\rb" gets two.
      if (i + 1 < points.size() && points[i + 1] == U'\n') ++i;
    } else if (c == U'\n' || c == U'\t' || (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0))) {
      base::appendUtf8(text, c);
    }
  }
  return text;
}

std::string withLineBreakMarks(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      shown += kLineBreakMark;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace ferrolan_term
