#include "cli/display_text.h"

#include "plugin/views/wording.h"

namespace ferrolan_cli {
namespace {

// Decodes one code point from well-formed UTF-8 at text[at]; moves at past it.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  unsigned char lead = static_cast<unsigned char>(text[at++]);
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t value = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
  for (; more > 0 && at < text.size(); --more) value = (value << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  return value;
}

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200D) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0x20D0 && c <= 0x20FF);
}

}  // namespace

std::string shownName(std::string_view text, std::size_t most) { return localsend::shortened(text, most); }

std::vector<std::string> shownLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    lines.push_back(shownName(line, 4096));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = nextCodePoint(text, at);
    if (isCombining(c)) continue;
    width += isWide(c) ? 2 : 1;
  }
  return width;
}

std::string padded(const std::string& text, std::size_t width) {
  std::size_t have = displayWidth(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

}  // namespace ferrolan_cli
