/*
 * fail reports through warn and hands code back, so callers can return its result directly.
 */
#include "cli/commands.h"

#include "cli/console.h"

namespace ferrolan_cli {

int fail(const std::string& message, int code) {
  warn(message);
  return code;
}

void warn(const std::string& message) { printLine(Stream::error, "ferrolan-cli: " + message); }

}  // namespace ferrolan_cli
