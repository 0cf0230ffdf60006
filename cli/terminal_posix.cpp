/*
 * Asks isatty about each standard stream, so a pipe, a file or a closed descriptor counts as no
 * terminal.
 */
#include <unistd.h>

#include "cli/terminal.h"

namespace ferrolan_cli {

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
const char* endOfInputKeys() { return "Ctrl+D"; }

}  // namespace ferrolan_cli
