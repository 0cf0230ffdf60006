// Ostrival, the launcher's updater. It writes nothing to its standard streams: it
// reports through its log file and its exit code only.
#include <string>
#include <vector>

#include "updater/updater_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ostrival::runUpdater(args);
}
