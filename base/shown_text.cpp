#include "base/shown_text.h"

#include "base/text.h"

namespace base {

PeerChar peerCharKind(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return PeerChar::control;
  const bool direction =
      c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  const bool invisible =
      (c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
  return direction || invisible ? PeerChar::mark : PeerChar::plain;
}

char32_t shownChar(char32_t c) {
  switch (peerCharKind(c)) {
    case PeerChar::control:
      return U' ';
    case PeerChar::mark:
      return U'_';
    case PeerChar::plain:
      break;
  }
  return c;
}

// Every character of the rule lies in the Basic Multilingual Plane, so the rule can
// walk UTF-16 units: the halves of a surrogate pair are never one of them.
std::string shownText(std::string_view text) {
  std::u16string wide = toWide(text);
  for (char16_t& unit : wide) unit = static_cast<char16_t>(shownChar(unit));
  return toUtf8(wide);
}

std::string shortened(std::string_view text, std::size_t n) {
  // The rule above keeps every UTF-16 unit in place, so the cut counts the shown text.
  std::u16string wide = toWide(shownText(text));
  if (wide.size() > n) {
    wide.resize(n);
    if (!wide.empty() && isHighSurrogate(wide.back())) wide.pop_back();
    wide += u'\u2026';
  }
  return toUtf8(wide);
}

std::string shownLinesText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    shown += shownText(line);
    if (end == std::string_view::npos) break;
    shown += '\n';
    start = end + 1;
  }
  return shown;
}

std::string copiedText(std::string_view text, bool* leftOut) {
  std::u16string wide = toWide(text);
  std::u16string kept;
  kept.reserve(wide.size());
  bool removed = false;
  for (char16_t unit : wide) {
    if (peerCharKind(unit) == PeerChar::control && unit != u'\t' && unit != u'\n' && unit != u'\r') {
      removed = true;
    } else {
      kept += unit;
    }
  }
  if (leftOut) *leftOut = removed;
  return toUtf8(kept);
}

}  // namespace base
