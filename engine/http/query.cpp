// Query strings and percent-coding.
#include "engine/http/query.h"

#include <algorithm>

#include "base/text.h"

namespace localsend::http {
namespace {

// Compares plain ASCII ranges, so the result doesn't depend on the locale and each byte of a
// multi-byte UTF-8 character is escaped.
bool passesUnencoded(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percentDecode(std::string_view text) {
  // A query's "+" is a space; turned first, so an escaped "%2B" still gives a plus.
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return base::percentDecode(spaced);
}

std::string percentEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and index before kDigits;
    // unsigned, it gives digits 12 and 3, "%C3".
    auto byte = static_cast<unsigned char>(c);
    if (passesUnencoded(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0xF];
    }
  }
  return encoded;
}

// Cuts before decoding, so an escaped separator stays data: "a=1%262" gives a the value "1&2".
std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> parameters;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    // Without the npos case, npos + 1 wraps to 0 and the last part would be parsed forever.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t equals = part.find('=');
    std::string_view name = part.substr(0, equals);
    // "flag" without "=" is kept with an empty value.
    std::string_view value = equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    parameters[percentDecode(name)] = percentDecode(value);
  }
  return parameters;
}

}  // namespace localsend::http
