// Texts from other devices made safe to print on a terminal, and the widths that
// line up a table. A name another device sends could hold escape sequences that
// move the cursor or rewrite the screen; every printer passes such text through
// here first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_cli {

// One line under the rule every program shows a peer's text by (base::shortened):
// control characters (C0, DEL and C1) become spaces, direction controls and invisible
// format characters "_", and beyond most UTF-16 units it ends in "…".
std::string shownName(std::string_view text, std::size_t most = 64);

// A text message as the lines it holds, each made safe as above (tabs and carriage
// returns become spaces too).
std::vector<std::string> shownLines(std::string_view text);

// Columns a terminal gives the text (base::textColumns): two for wide East Asian
// characters and emoji, none for combining marks, one for the rest.
std::size_t displayWidth(std::string_view text);

// The text followed by spaces up to width columns.
std::string padded(const std::string& text, std::size_t width);

}  // namespace ferrolan_cli
