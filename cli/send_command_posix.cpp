/*
 * Asks isatty whether standard error is a terminal; errors count as no.
 */
#include <unistd.h>

#include "cli/send_command.h"

namespace ferrolan_cli {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace ferrolan_cli
