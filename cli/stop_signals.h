// Waiting in the command's main loop for a stop request (SIGINT or SIGTERM, or
// their equivalents), for a line on standard input, or for the next second.
#pragma once

#include <string>

namespace ferrolan_cli {

// Must be called before any thread starts, so that the stop signals reach only
// the main loop's wait.
void installStopSignals();

enum class Wake { stop, input, timeout };
// Waits up to milliseconds. watchInput adds standard input (readable or ended).
Wake waitForWake(int milliseconds, bool watchInput);

// Reads what standard input has (after Wake::input); false at its end.
bool readInput(std::string* appendTo);

}  // namespace ferrolan_cli
