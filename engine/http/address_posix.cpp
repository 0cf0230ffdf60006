// Address text through the system's own conversion.
#include <arpa/inet.h>

#include "engine/http/address.h"

namespace localsend {

std::string addressText(std::uint32_t address) {
  in_addr value{};
  value.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &value, text, sizeof text)) return std::string();
  return text;
}

std::uint32_t parseAddress(std::string_view text) {
  // inet_pton needs a terminated string; an embedded NUL must not cut the text short.
  std::string terminated(text);
  if (terminated.find('\0') != std::string::npos) return 0;
  in_addr value{};
  if (inet_pton(AF_INET, terminated.c_str(), &value) != 1) return 0;
  return ntohl(value.s_addr);
}

}  // namespace localsend
