// Query strings and percent-coding.
#include "engine/http/query.h"

#include "base/text.h"

namespace localsend::http {
namespace {

bool passesUnencoded(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text, so "a%2" stays as it is, while "%41+b" becomes "A b".
    if (c == '%' && i + 2 < text.size() && base::hexDigitValue(text[i + 1]) >= 0 &&
        base::hexDigitValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(base::hexDigitValue(text[i + 1]) * 16 + base::hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      decoded += c == '+' ? ' ' : c;
    }
  }
  return decoded;
}

// A space becomes "%20" and not "+", which would stand for itself in a path.
std::string percentEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // Unsigned, because a negative char would give a wrong index into kDigits. The byte 0xC3
    // becomes "%C3".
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

std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> parameters;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    // For the last part amp is npos, and substr then takes all that is left.
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t equals = part.find('=');
    std::string_view name = part.substr(0, equals);
    // A part without "=" is a name with an empty value.
    std::string_view value = equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    // Decoding comes after the cutting, so an encoded separator stays data: "a=1%262" gives a the
    // value "1&2".
    parameters[percentDecode(name)] = percentDecode(value);
  }
  return parameters;
}

}  // namespace localsend::http
