/*
 * Replaces the error number at the end of an engine text with the system's words, provided the
 * word before it is a call from a fixed list. Whatever does not match comes back unchanged.
 */
#include "cli/system_words.h"

#include <array>

#include "engine/http/reader.h"

namespace ferrolan_cli {
namespace {

constexpr std::array<std::string_view, 12> kCalls = {"accept", "bind", "connect", "listen", "open",   "poll",
                                                     "read",   "recv", "select",  "send",   "socket", "write"};

}  // namespace

std::string withSystemWords(std::string_view text) {
  const std::size_t space = text.rfind(' ');
  if (space == std::string_view::npos) return std::string(text);
  std::uint64_t number = 0;
  // The upper bound keeps the cast below lossless, since unsigned long has only 32 bits on
  // Windows.
  if (!localsend::http::parseDecimal(text.substr(space + 1), &number) || number == 0 || number > 0xFFFFFFFF)
    return std::string(text);
  // The call is the word before the number: "listen or socket 98" names "socket".
  const std::size_t wordStart = text.rfind(' ', space == 0 ? 0 : space - 1);
  // In "connect 111" no earlier space exists, so the call starts at 0 and is 7 characters long.
  const std::string_view call = text.substr(wordStart == std::string_view::npos ? 0 : wordStart + 1,
                                            space - (wordStart == std::string_view::npos ? 0 : wordStart + 1));
  for (std::string_view known : kCalls) {
    if (call != known) continue;
    const std::string words = systemMessage(static_cast<unsigned long>(number));
    if (words.empty()) return std::string(text);
    // Only the number is replaced: words before the call stay, as in "listen or socket: ...".
    return std::string(text.substr(0, space)) + ": " + words;
  }
  return std::string(text);
}

}  // namespace ferrolan_cli
