/*
 * Gives subcommands one way to report an error with its exit code, and a parser for commands
 * without options.
 */
#include "cli/commands.h"

#include <chrono>

#include "base/option_reader.h"
#include "cli/console.h"

namespace ferrolan_cli {

int fail(const std::string& message, int code) {
  warn(message);
  return code;
}

void warn(const std::string& message) { printLine(Stream::error, "ferrolan-cli: " + message); }

// Words read before a refused option stay in the list, so use it only on true.
bool wordsOnly(const Arguments& arguments, std::vector<std::string>* words, std::string* error) {
  base::OptionReader reader(arguments);
  while (reader.next()) {
    if (reader.isOption()) return reader.unknown(error);
    words->push_back(reader.word());
  }
  return true;
}

}  // namespace ferrolan_cli
