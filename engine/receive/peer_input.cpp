/*
 * Bounds and cleans text before other code uses it. JSON is scanned by a token count before it is
 * parsed, so an oversized body costs one pass and no tree. Free text and labels are shortened
 * first, then cleaned, then cut to the byte limit.
 */
#include "engine/receive/peer_input.h"

#include "sdk/text.h"

namespace localsend {

// Counts commas and opening brackets outside strings. The limit itself is refused: with limit 3,
// "[1,2]" passes with two and "[1,2,3]" fails at its second comma.
bool withinTokenLimit(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ',' || c == '[' || c == '{') {
      if (++count >= limit) return false;
    }
  }
  return true;
}

std::optional<rendalo::Json> parseBoundedJson(std::string_view text, std::size_t limit) {
  if (!withinTokenLimit(text, limit)) return std::nullopt;
  return rendalo::Json::parse(text);
}

std::string cleanText(std::string_view text, std::size_t limit) {
  return rendalo::cutUtf8(rendalo::cleanUtf8(text.substr(0, limit + 4)), limit);
}

bool isDirectionControl(char16_t unit) {
  return unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069) || unit == 0x061C;
}

std::string cleanLabel(std::string_view text, std::size_t limit) {
  // A direction control of up to three bytes becomes a one-byte underscore, so ten of them, 30
  // bytes, can still fill a limit of 10.
  std::u16string wide = rendalo::toWide(text.substr(0, 3 * limit + 4));
  for (char16_t& unit : wide) {
    if (unit <= 0x1F || unit == 0x7F) {
      unit = u' ';
    } else if (isDirectionControl(unit)) {
      unit = u'_';
    }
  }
  return rendalo::cutUtf8(rendalo::toUtf8(wide), limit);
}

}  // namespace localsend
