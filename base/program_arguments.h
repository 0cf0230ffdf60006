// The program's command-line arguments in UTF-8, without the program's own name.
// Linux gives argv as it is; Windows reads the wide command line, since the narrow
// argv there is in the legacy code page and loses what that cannot hold (a user
// name in another script, say).
#pragma once

#include <string>
#include <vector>

namespace base {

std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace base
