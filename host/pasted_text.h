// Text that arrives as one paste (bracketed paste) keeps its line breaks: it is read
// into the query as plain lines, and the query line shows a mark where each break is.
#pragma once

#include <string>
#include <string_view>

namespace ferrolan_term {

// What a paste puts into the query: "\r\n" and a lone "\r" (terminals paste line
// breaks as carriage returns) become "\n"; tabs stay; every other control character
// (an escape sequence inside the paste, C1) is left out.
std::string pastedText(std::string_view pasted);

// The mark shown in place of a line break in the query line.
inline constexpr std::string_view kLineBreakMark = "↵";

// The text with each "\n" shown as the mark, for the query line only.
std::string withLineBreakMarks(std::string_view text);

}  // namespace ferrolan_term
