// Address text through Winsock's own conversion (inet_ntop, inet_pton).
#include "engine/http/address.h"
#include "engine/http/winsock_win.h"

namespace localsend {

std::string addressText(std::uint32_t address) {
  startWinsock();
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
  startWinsock();
  in_addr value{};
  if (inet_pton(AF_INET, terminated.c_str(), &value) != 1) return 0;
  return ntohl(value.s_addr);
}

}  // namespace localsend
