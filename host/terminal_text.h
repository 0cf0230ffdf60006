// Text fitted to terminal columns: characters that take two columns (Chinese) or none
// (combining marks) are counted by a function the terminal side gives (the screen gives
// base::codePointColumns, the width ferrolan-cli lines up its table by), and control,
// direction and invisible format characters never reach the terminal raw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_term {

// The columns one character takes; below 0 for one the terminal cannot show.
using ColumnsOf = int (*)(char32_t);

// The text as one line under base::shownChar (C0 and C1 controls and DEL become
// spaces, direction controls and invisible format characters "_"), and characters
// the terminal cannot show become "?".
std::u32string printable(std::string_view text, ColumnsOf columnsOf);
int columnsOfText(std::u32string_view text, ColumnsOf columnsOf);

// The longest beginning of the text that fits in columns.
std::string headColumns(std::string_view text, int columns, ColumnsOf columnsOf);
// The text when it fits in columns; otherwise cut at the last break that leaves room
// for "…" (after a space, a "/" or a "-", or beside a wide character), the spaces and
// a lone "·" before the cut dropped, then "…". A first word too long for the room is cut by columns.
// Never splits a character, a wide one or a mark from the character it sits on.
std::string fitAtWord(std::string_view text, int columns, ColumnsOf columnsOf);
// The longest end of the text that fits in columns (the typed query scrolls left).
std::string tailColumns(std::string_view text, int columns, ColumnsOf columnsOf);
// At most mostLines lines of at most columns each: the text's own lines, each broken
// where it is full.
std::vector<std::string> wrapColumns(std::string_view text, int columns, ColumnsOf columnsOf, std::size_t mostLines);

}  // namespace ferrolan_term
