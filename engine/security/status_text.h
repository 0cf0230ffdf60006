// The text of a failed system or library call: the call's name, a space, "0x" and the
// status as eight upper-case hexadecimal digits ("SSL_connect 0x0A000086"). Identity
// and TLS failures are reported in this one shape.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace localsend {

inline std::string statusText(std::string_view call, unsigned long status) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*s 0x%08lX", static_cast<int>(call.size()), call.data(), status);
  return text;
}

}  // namespace localsend
