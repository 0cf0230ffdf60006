// The updater's run: read the command line, hold the process it names, tell the
// launcher so, then do one job: a portable update or a Setup watch. Exit codes:
// 0 done, 1 bad arguments, 2 the launcher did not end, 3 swap failed, 4 the new
// version did not come up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "updater/log_file.h"
#include "updater/processes.h"
#include "updater/swap.h"

namespace ostrival {

struct RunSettings {
  std::string instanceName;  // the launcher's instance mutex
  LogFunction log;
};

// args excludes the program's own name. Gives the exit code.
int runUpdater(const std::vector<std::string>& args);

// launcher is the held old launcher, or nullopt when it could not be held.
int portableUpdate(ProcessId pid, const UpdatePaths& paths, std::optional<Process>& launcher,
                   const RunSettings& settings);

// installer is the held installer, or nullopt; exe is the installed launcher.
int watchSetup(std::optional<Process>& installer, const std::string& exe, const RunSettings& settings);

// "--pid" as a decimal number: its leading digits, 0 when there are none.
ProcessId parseProcessId(const std::string& text);

}  // namespace ostrival
