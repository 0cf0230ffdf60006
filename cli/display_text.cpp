/*
 * Prepares text for the terminal, leaving the character rules and the column counting to the base
 * library.
 */
#include "cli/display_text.h"

#include "base/shown_text.h"
#include "base/text_width.h"

namespace ferrolan_cli {

std::string shownName(std::string_view text, std::size_t most) { return base::shortened(text, most); }

std::vector<std::string> shownLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    // Empty lines are kept: "a\n\nb" gives "a", "" and "b", a final line break adds an empty line,
    // and empty text gives one empty line.
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    lines.push_back(shownName(line, 4096));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::size_t displayWidth(std::string_view text) { return base::textColumns(text); }

std::string padded(const std::string& text, std::size_t width) {
  std::size_t have = displayWidth(text);
  // Compared first, since the unsigned subtraction would wrap for a text wider than the column.
  return have >= width ? text : text + std::string(width - have, ' ');
}

}  // namespace ferrolan_cli
