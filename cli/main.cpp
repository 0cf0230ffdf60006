// ferrolan-cli: the transfer engine as a command-line LocalSend client, for people at
// a terminal and for scripts alike. "ferrolan-cli COMMAND [options]";
// "ferrolan-cli COMMAND --help" tells the options of one command.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/discover_command.h"
#include "cli/forget_command.h"
#include "cli/send_command.h"
#include "engine/receive/own_device.h"
#include "base/log.h"
#include "base/program_arguments.h"

namespace {

// The project version, from the build.
constexpr const char* kVersion = FERROLAN_VERSION;

// What main needs to know of a command: run gets the words after the command's name and returns
// the exit code of the program, and help returns the complete text, printed as it is.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(const ferrolan_cli::Arguments&);
  const char* (*help)();
};

constexpr Command kCommands[] = {
    {"receive", "receive files and texts, seen by LocalSend devices nearby", ferrolan_cli::runReceive,
     ferrolan_cli::receiveHelp},
    {"send", "send files or a text to a device by address, name or fingerprint", ferrolan_cli::runSend,
     ferrolan_cli::sendHelp},
    {"discover", "list the LocalSend devices on the networks", ferrolan_cli::runDiscover, ferrolan_cli::discoverHelp},
    {"forget", "forget a device that send remembered, by name or fingerprint", ferrolan_cli::runForget,
     ferrolan_cli::forgetHelp},
    {"trust", "trust a device to send without asking (receive --accept-trusted)", ferrolan_cli::runTrust,
     ferrolan_cli::trustHelp},
};

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: ferrolan-cli COMMAND [options]\n\ncommands:\n");
  for (const Command& command : kCommands) {
    std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
  }
  std::fprintf(out,
               "\n\"ferrolan-cli COMMAND --help\" tells the options of a command; "
               "\"ferrolan-cli --version\" the version; --verbose after a command adds the engine's log lines on "
               "standard error.\n");
}

void printVersion() {
  // Only the protocol version is read from this record, so the other values can be left blank.
  const localsend::DeviceInfo own = localsend::ownDeviceInfo("", "", 0);
  std::printf("ferrolan-cli %s (LocalSend protocol %s)\n", kVersion, own.version.c_str());
}

// "--help" or "-h" among the options; words after "--" are never options.
bool asksForHelp(const ferrolan_cli::Arguments& arguments) {
  for (const std::string& argument : arguments) {
    // Tested first, so "send -- --help" runs send with "--help" as a plain word.
    if (argument == "--") return false;
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

// "--verbose" (before any "--") is every command's: the engine's log lines go to
// standard error beside the command's own. Without it they are dropped.
bool takeVerbose(ferrolan_cli::Arguments* arguments) {
  bool verbose = false;
  for (auto it = arguments->begin(); it != arguments->end() && *it != "--";) {
    if (*it == "--verbose") {
      verbose = true;
      it = arguments->erase(it);
    } else {
      ++it;
    }
  }
  return verbose;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> given = base::programArguments(argc, argv);
  if (given.empty()) {
    printUsage(stderr);
    return ferrolan_cli::kExitUsage;
  }
  const std::string& name = given[0];
  if (name == "--help" || name == "-h" || name == "help") {
    printUsage(stdout);
    return ferrolan_cli::kExitOk;
  }
  if (name == "--version" || name == "-V" || name == "version") {
    printVersion();
    return ferrolan_cli::kExitOk;
  }
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    ferrolan_cli::Arguments arguments(given.begin() + 1, given.end());
    base::showLogLines(takeVerbose(&arguments));
    if (asksForHelp(arguments)) {
      std::fputs(command.help(), stdout);
      return ferrolan_cli::kExitOk;
    }
    return command.run(arguments);
  }
  std::fprintf(stderr, "ferrolan-cli: unknown command \"%s\"\n", name.c_str());
  printUsage(stderr);
  return ferrolan_cli::kExitUsage;
}
