/*
 * Cuts and wraps text by terminal columns instead of bytes. The cutting functions first pass the
 * text through printable, then add up widths one code point at a time and turn the part that fits
 * back into UTF-8, so a character is kept whole or left out.
 */
#include "host/terminal_text.h"

#include "base/shown_text.h"
#include "base/text.h"

namespace ferrolan_term {
namespace {

// A character the terminal cannot show counts as one column, the room its "?" takes.
int widthOf(char32_t c, ColumnsOf columnsOf) {
  int width = columnsOf(c);
  return width < 0 ? 1 : width;
}

}  // namespace

std::u32string printable(std::string_view text, ColumnsOf columnsOf) {
  std::u32string shown = base::toCodePoints(text);
  for (char32_t& c : shown) {
    // The rule every program shows a peer's text by; then what this terminal lacks.
    c = base::shownChar(c);
    if (columnsOf(c) < 0) c = U'?';
  }
  return shown;
}

int columnsOfText(std::u32string_view text, ColumnsOf columnsOf) {
  int total = 0;
  for (char32_t c : text) total += widthOf(c, columnsOf);
  return total;
}

std::string headColumns(std::string_view text, int columns, ColumnsOf columnsOf) {
  if (columns <= 0) return {};
  // No character takes fewer than one byte per column, save zero-width ones.
  std::u32string shown = printable(base::cutUtf8(text, static_cast<std::size_t>(columns) * 16), columnsOf);
  int used = 0;
  std::size_t end = 0;
  for (; end < shown.size(); ++end) {
    int width = widthOf(shown[end], columnsOf);
    // Stops at the first character that does not fit: with 3 columns and two Chinese characters,
    // one is kept and 2 columns are used.
    if (used + width > columns) break;
    used += width;
  }
  return base::fromCodePoints(std::u32string_view(shown).substr(0, end));
}

std::string tailColumns(std::string_view text, int columns, ColumnsOf columnsOf) {
  std::u32string shown = printable(text, columnsOf);
  int used = 0;
  std::size_t begin = shown.size();
  while (begin > 0) {
    int width = widthOf(shown[begin - 1], columnsOf);
    if (used + width > columns) break;
    used += width;
    --begin;
  }
  return base::fromCodePoints(std::u32string_view(shown).substr(begin));
}

std::vector<std::string> wrapColumns(std::string_view text, int columns, ColumnsOf columnsOf, std::size_t mostLines) {
  std::vector<std::string> lines;
  if (columns <= 0) return lines;
  // Bounds the work to what could be shown: 10 lines of 80 columns look at no more than 12801
  // bytes.
  text = text.substr(0, base::cutUtf8(text, mostLines * static_cast<std::size_t>(columns) * 16 + 1).size());
  while (lines.size() < mostLines) {
    std::size_t feed = text.find('\n');
    // Split at the line feed before printable runs, which would turn it into a space. With 4
    // columns, "abcdef\ng" gives "abcd", "ef" and "g".
    std::u32string line = printable(text.substr(0, feed), columnsOf);
    std::u32string current;
    int used = 0;
    for (char32_t c : line) {
      int width = widthOf(c, columnsOf);
      // The test for an empty line keeps a first character wider than columns from pushing a blank
      // line ahead of itself.
      if (used + width > columns && !current.empty()) {
        if (lines.size() >= mostLines) return lines;
        lines.push_back(base::fromCodePoints(current));
        current.clear();
        used = 0;
      }
      current.push_back(c);
      used += width;
    }
    if (lines.size() >= mostLines) break;
    lines.push_back(base::fromCodePoints(current));
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

}  // namespace ferrolan_term
