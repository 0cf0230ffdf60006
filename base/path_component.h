// The last component of a path, read the same way wherever a path is shown or sent:
// the name a file or folder goes by (a send's file names, the rows' titles and folder
// labels, a partial file's own name). Both "/" and "\" separate, on every system.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Trailing "/" and "\" are dropped unless the path is a root ("/", or a drive root
// such as "C:\"), then what follows the last separator is taken. A root and the empty
// path give an empty name.
std::u16string lastComponent(std::u16string_view path);

}  // namespace base
