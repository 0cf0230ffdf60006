// Whether the command's standard streams are terminals: a person reads standard
// output only then (otherwise a script does, and gets JSON lines), the progress bar
// is drawn on standard error only then, and a request is asked on standard input
// only then.
#pragma once

namespace ferrolan_cli {

bool standardInputIsTerminal();
bool standardOutputIsTerminal();
bool standardErrorIsTerminal();

// The keys that end typed input on this system's terminal ("Ctrl+D").
const char* endOfInputKeys();

}  // namespace ferrolan_cli
