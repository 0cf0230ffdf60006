/*
 * Turns text into base64 and wraps it in an escape sequence; base64 holds neither ESC nor BEL, so
 * no byte of the text can end the sequence early.
 */
#include "host/terminal_clipboard.h"

#include <cstdint>

namespace ferrolan_term {

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts through unsigned char keep a byte of 0x80 or more from sign-extending over its
    // neighbours' bits. "Man" makes the group 0x4D616E and comes out as "TWFu".
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) encoded += kDigits[(group >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two digits and "==", two bytes give three digits and "=": "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  if (rest > 0) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    encoded += kDigits[(group >> 18) & 0x3F];
    encoded += kDigits[(group >> 12) & 0x3F];
    encoded += rest == 2 ? kDigits[(group >> 6) & 0x3F] : '=';
    encoded += '=';
  }
  return encoded;
}

std::string osc52Sequence(std::string_view text) { return "\x1b]52;c;" + base64(text) + "\a"; }

}  // namespace ferrolan_term
