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

std::string fitAtWord(std::string_view text, int columns, ColumnsOf columnsOf) {
  if (columns <= 0) return {};
  // No character takes more than two columns, so a head of two columns more that still
  // fits in columns is the whole text.
  std::string head = headColumns(text, columns + 2, columnsOf);
  std::u32string shown = base::toCodePoints(head);
  if (columnsOfText(shown, columnsOf) <= columns) return head;

  // The characters that fit beside the "…".
  const int room = columns - 1;
  int used = 0;
  std::size_t fits = 0;
  while (fits < shown.size() && used + widthOf(shown[fits], columnsOf) <= room)
    used += widthOf(shown[fits++], columnsOf);

  // Marks of no width always fit, so fits never parts a mark from its character.
  // A cut before shown[at] is at a break when a space, "/" or "-" ends what stays, or a
  // wide character stands on either side; a mark of no width belongs to the one before.
  auto breaksBefore = [&](std::size_t at) {
    if (at == 0 || at >= shown.size() || widthOf(shown[at], columnsOf) == 0) return false;
    const char32_t before = shown[at - 1];
    return before == U' ' || before == U'/' || before == U'-' || shown[at] == U' ' || widthOf(before, columnsOf) > 1 ||
           widthOf(shown[at], columnsOf) > 1;
  };
  // A separator left at the end ("a · b" cut after the dot) goes with the spaces.
  auto trimmed = [&](std::size_t end) {
    while (end > 0 && (shown[end - 1] == U' ' || (shown[end - 1] == U'·' && (end == 1 || shown[end - 2] == U' '))))
      --end;
    return end;
  };
  std::size_t cut = fits;
  while (cut > 0 && !breaksBefore(cut)) --cut;
  // Leading spaces (an indented subtitle) are no word: a long first word is cut by
  // columns instead of leaving only the "…".
  if (cut == 0 || trimmed(cut) == 0) cut = fits;
  std::size_t end = trimmed(cut);
  if (end == 0) end = cut;
  return base::fromCodePoints(std::u32string_view(shown).substr(0, end)) + "…";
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
