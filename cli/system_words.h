// The engine's technical texts name a failed system call with its error number
// ("connect 111"); a person gets the system's words for it instead
// ("connect: Connection refused").
#pragma once

#include <string>
#include <string_view>

namespace ferrolan_cli {

// The text with a trailing "CALL NUMBER" of a known system call put into words;
// anything else (an HTTP status such as "register answered 404") stays as it is.
std::string withSystemWords(std::string_view text);

// The system's own words for an error number of one of its calls ("Connection refused"),
// without a closing full stop; empty for a number it has no words for.
std::string systemMessage(unsigned long number);

}  // namespace ferrolan_cli
