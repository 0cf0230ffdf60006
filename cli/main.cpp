// ferrolan-cli: the transfer engine as a command-line program for scripts, tests and
// benchmarks. "ferrolan-cli COMMAND [options]"; "ferrolan-cli COMMAND --help" tells
// the options of one command.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/discover_command.h"
#include "cli/send_command.h"

namespace {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(const ferrolan_cli::Arguments&);
  const char* (*help)();
};

constexpr Command kCommands[] = {
    {"receive", "run a LocalSend receiver and print its events as JSON lines",
     ferrolan_cli::runReceive, ferrolan_cli::receiveHelp},
    {"send", "send files or a text to the device at an IPv4 address", ferrolan_cli::runSend,
     ferrolan_cli::sendHelp},
    {"discover", "search the networks for devices and print them as JSON lines",
     ferrolan_cli::runDiscover, ferrolan_cli::discoverHelp},
};

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: ferrolan-cli COMMAND [options]\n\ncommands:\n");
  for (const Command& command : kCommands) {
    std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
  }
  std::fprintf(out, "\n\"ferrolan-cli COMMAND --help\" tells the options of a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(stderr);
    return ferrolan_cli::kExitUsage;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printUsage(stdout);
    return ferrolan_cli::kExitOk;
  }
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    ferrolan_cli::Arguments arguments(argv + 2, argv + argc);
    for (const std::string& argument : arguments) {
      if (argument == "--help" || argument == "-h") {
        std::fputs(command.help(), stdout);
        return ferrolan_cli::kExitOk;
      }
    }
    return command.run(arguments);
  }
  std::fprintf(stderr, "ferrolan-cli: unknown command \"%s\"\n", name.c_str());
  printUsage(stderr);
  return ferrolan_cli::kExitUsage;
}
