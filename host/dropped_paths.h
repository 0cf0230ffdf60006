// Files dropped on the terminal arrive as a paste of their paths, in the forms
// terminals write them: shell-quoted ('/a b', "/a b") or backslash-escaped (/a\ b),
// as file:// URIs, one or several a line. A paste made only of such paths, all of
// them there, is offered as files instead of text; the session asks this.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrolan_term {

// More paths than this in one paste are taken as text.
inline constexpr std::size_t kMostDroppedPaths = 1000;

// The absolute paths the paste names when every line of it (empty lines aside) is a
// list of existing paths in one of the forms above; empty otherwise. A line that is
// one path with spaces, not quoted, counts too when that path exists.
std::vector<std::string> droppedPaths(std::string_view paste, const std::function<bool(const std::string&)>& exists);

// The words of one line as a shell reads them: quotes and backslashes taken away, a
// word that is a file URI turned into its path. False on an unclosed quote.
bool shellWords(std::string_view line, std::vector<std::string>* words);

}  // namespace ferrolan_term
