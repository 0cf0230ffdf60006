// How many terminal columns text takes, the same on every platform: ferrolan-cli lines
// up its device table with it and ferrolan-term fits its rows to the screen with it.
// The widths are the ones the C library of a Linux terminal gives (wcwidth in a UTF-8
// locale): wide East Asian characters and emoji take two columns, combining marks and
// invisible format characters none, and controls and unassigned code points cannot be
// shown at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// 0, 1 or 2 columns; -1 for a character a terminal cannot show (a control, a
// surrogate, a code point no character is assigned to, or one past U+10FFFF).
int codePointColumns(char32_t c);

// Columns of a UTF-8 text (ill-formed bytes read as U+FFFD); a character that cannot
// be shown counts one column, for the stand-in a printer puts in its place.
std::size_t textColumns(std::string_view utf8);

}  // namespace base
