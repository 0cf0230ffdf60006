/*
 * Asks isatty about each standard descriptor; a file, a pipe or a closed descriptor counts as no
 * terminal.
 */
#include <unistd.h>

#include "cli/terminal.h"

namespace ferrolan_cli {

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace ferrolan_cli
