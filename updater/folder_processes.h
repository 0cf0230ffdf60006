// Ends the processes that run from the program folder so its entries can be moved:
// the launcher's helpers and plug-ins that outlived it.
#pragma once

#include <string>

#include "updater/log_file.h"

namespace ostrival {

// True when path lies below folder: folder and its separator are a proper prefix of it,
// compared as the system compares file names (Linux: "/" and exactly; Windows: "\\"
// with case ignored). In folder_paths_posix.cpp / folder_paths_win.cpp.
bool isInsideFolder(const std::string& path, const std::string& folder);

// At most two passes over the running processes whose executable lies inside folder
// (the updater itself excepted): the first gives each 10 s to end by itself and ends
// the rest, the second ends whatever is still there at once.
void endProgramFolderProcesses(const std::string& folder, const LogFunction& log);

}  // namespace ostrival
