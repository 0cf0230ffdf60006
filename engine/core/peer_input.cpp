/*
 * Puts a bound on the work a text can cause before that work starts: JSON is scanned for its
 * structural characters before it is parsed, and strings are cut before they are cleaned.
 */
#include "engine/core/peer_input.h"

#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {

bool withinTokenLimit(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ',' || c == '[' || c == '{') {
      // Reaching the limit already fails: "[1,2,3]" counts one bracket and two commas, so a limit
      // of 3 refuses it.
      if (++count >= limit) return false;
    }
  }
  return true;
}

std::optional<base::Json> parseBoundedJson(std::string_view text, std::size_t limit) {
  if (!withinTokenLimit(text, limit)) return std::nullopt;
  return base::Json::parse(text);
}

std::string cleanText(std::string_view text, std::size_t limit) {
  return base::cutUtf8(base::cleanUtf8(text.substr(0, limit + 4)), limit);
}

std::string cleanLabel(std::string_view text, std::size_t limit) {
  // Reads more than cleanText because replacing can shrink the text: a three-byte invisible
  // character becomes a one-byte "_".
  return base::cutUtf8(base::shownText(text.substr(0, 3 * limit + 4)), limit);
}

}  // namespace localsend
