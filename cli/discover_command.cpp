#include "cli/discover_command.h"

#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/device_names.h"
#include "cli/device_search.h"
#include "cli/device_table.h"
#include "cli/discover_options.h"
#include "cli/event_lines.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "cli/usable_networks.h"
#include "engine/discovery/interfaces.h"
#include "engine/receive/receiver.h"

namespace ferrolan_cli {

// The default, the limits and the exit codes stand here as plain text, so a change to
// DiscoverOptions or kLongestSearchSeconds has to be repeated by hand.
const char* discoverHelp() {
  return R"(usage: ferrolan-cli discover [options]

Searches the usable networks for LocalSend devices: multicast announcements, and a
scan of the /24 around each own address when nobody answers in the first second.
The usable networks are the interfaces with hardware behind them (or wireless)
that are up and have an IPv4 address, or exactly those that
FERROLAN_INTERFACES=NAME[,NAME...] names: set to the empty text, none is usable
and nothing is searched (exit code 1; the command names each interface it saw
and why it was left out). While it runs it holds the first free port
from 53317 to 53320 and announces that one, so the devices that answer reach it;
a file or text offered there is declined (403) with a line on standard error.
When no such port is free it only listens for devices that announce themselves.

options:
  --seconds N    how long to search, 1 to 3600 (default 5); SIGINT ends it early
  --alias NAME   the name others see in the announcements (default: the name kept
                 in the data folder)
  --address A/PREFIX
                 search on this address of this machine and its network
                 (repeatable); without it every usable network is taken
  --json         JSON lines even when standard output is a terminal
  --verbose      the engine's log lines too, on standard error
  --             ends the options

On a terminal standard output gets a table of the devices found, a line for each
as it answers (a "?" after a fingerprint the device had not proven then);
"ferrolan-cli send" takes a name or the start of a fingerprint from it. Otherwise
(or with --json) it gets one line per device at the end:
  {"event":"device","alias","version","deviceModel","deviceType","fingerprint",
   "port","protocol","download","address","verified"}
Exit codes: 0 the search ran (whether or not a device answered); 1 no usable
network, identity or credentials; 2 bad use (also an address that is not this
machine's).
)";
}

int runDiscover(const Arguments& arguments) {
  installStopSignals();
  DiscoverOptions options;
  std::string error;
  if (!parseDiscoverOptions(arguments, &options, &error)) return fail(error, kExitUsage);
  const bool json = options.json || !standardOutputIsTerminal();

  // Checked first: without a usable network nothing may be sent anywhere.
  std::vector<localsend::Network> networks;
  if (!options.addresses.empty()) {
    if (!ownNetworks(options.addresses, localsend::listInterfaces(), &networks, &error)) return fail(error, kExitUsage);
  } else if ((networks = usableNetworks(false)).empty()) {
    return failWithoutNetwork("no usable network, so nothing was searched", kChooseNetworkOrAddress);
  }
  std::optional<localsend::DeviceCredentials> credentials = loadDeviceCredentials(&error);
  if (!credentials) return fail(error, kExitFailed);

  // On a terminal each device gets its line as it answers; scripts get the lines at
  // the end, once every device had its chance to prove its fingerprint.
  NewDevices fresh;
  bool headShown = false;
  auto show = [&](const std::vector<localsend::Device>& devices) {
    for (const localsend::Device& device : fresh.take(devices)) {
      if (!headShown) printLine(Stream::output, deviceTableHead());
      headShown = true;
      printLine(Stream::output, deviceTableLine(device));
    }
  };
  std::vector<localsend::Device> devices;
  {
    DeviceSearch search(*credentials, aliasToUse(options.alias), networks);
    search.run(options.seconds * 1000, [&](const std::vector<localsend::Device>& seen) {
      if (!json) show(seen);
      return false;
    });
    devices = search.devices();
  }
  std::vector<std::string> names;
  for (const localsend::Device& device : devices) names.push_back(device.info.alias);
  keepDeviceNames(names);
  if (json) {
    for (const localsend::Device& device : devices) printEvent(deviceLine(device));
  } else {
    show(devices);
  }
  if (devices.empty()) warn("no device answered in " + std::to_string(options.seconds) + " s");
  return kExitOk;
}

}  // namespace ferrolan_cli
