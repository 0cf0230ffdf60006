// Random bytes from the system's random source for tokens, key names and certificate
// serials. A source that fails throws: no token is ever made of bytes it did not give.
#pragma once

#include <cstddef>
#include <string>

namespace localsend {

std::string randomBytes(std::size_t count);
// count random bytes as 2 * count upper-case hexadecimal digits.
std::string randomHex(std::size_t count);
// A version-4 GUID in braces, upper-case: "{8C0E2F4A-....-4...-....-............}".
std::string newGuidText();

}  // namespace localsend
