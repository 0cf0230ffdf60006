// Ostrival, the launcher's updater. It writes nothing to its standard streams: it
// reports through its log file and its exit code only.
#include <string>
#include <vector>

#include "base/program_arguments.h"
#include "updater/updater_run.h"

int main(int argc, char** argv) { return ostrival::runUpdater(base::programArguments(argc, argv)); }
