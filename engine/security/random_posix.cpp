/*
 * Fills strings with bytes from getrandom and writes them as hexadecimal digits or as a GUID.
 */
#include "engine/security/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "base/text.h"

namespace localsend {

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  // A large request cut short by a signal may give fewer bytes than asked, so the loop asks for
  // the rest.
  while (filled < count) {
    ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::string randomHex(std::size_t count) { return base::hexUpper(randomBytes(count)); }

std::string newGuidText() {
  std::string bytes = randomBytes(16);
  // The low four bits stay random: 0xAB becomes 0x4B.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  // The low six bits stay random: 0xFF becomes 0xBF, so this byte's first digit is 8, 9, A or B.
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string hex = base::hexUpper(bytes);
  // The 32 digits are cut into 8, 4, 4, 4 and 12.
  return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20) + "}";
}

}  // namespace localsend
