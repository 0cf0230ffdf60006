// A standard stream is a terminal when it is a console: the console then answers
// GetConsoleMode, while files and pipes do not.
#include <windows.h>

#include "cli/terminal.h"

namespace ferrolan_cli {
namespace {

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool standardInputIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool standardOutputIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }
bool standardErrorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }
const char* endOfInputKeys() { return "Ctrl+Z, then Enter"; }

}  // namespace ferrolan_cli
