// Ostrival, the launcher's updater. It writes nothing to its standard streams: it
// reports through its log file and its exit code only.
#include <string>
#include <vector>

#include "sdk/program_arguments.h"
#include "updater/updater_run.h"

int main(int argc, char** argv) { return ostrival::runUpdater(rendalo::programArguments(argc, argv)); }
