// Not yet on Windows: no console control handler and no watch on standard input; a wait only sleeps (Ctrl+C ends the process).
#include <windows.h>

#include "cli/stop_signals.h"

namespace ferrolan_cli {

void installStopSignals() {}

Wake waitForWake(int milliseconds, bool) {
  ::Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0));
  return Wake::timeout;
}

bool readInput(std::string*) { return false; }

}  // namespace ferrolan_cli
