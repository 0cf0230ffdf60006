// Query strings and percent-coding: the server reads the query parameters of
// requests with them, the sending side encodes the values it puts into paths.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace localsend::http {

// Parts cut at "&" (empty ones skipped), each at its first "="; both sides
// percent-decoded; a later name replaces an earlier one.
std::map<std::string, std::string> parseQuery(std::string_view query);
// "%XX" (either case) becomes the byte, "+" a space; a "%" without two
// hexadecimal digits stays as it is.
std::string percentDecode(std::string_view text);
// A-Z a-z 0-9 - . _ ~ pass; every other byte becomes "%XX" in upper case.
std::string percentEncode(std::string_view text);

}  // namespace localsend::http
