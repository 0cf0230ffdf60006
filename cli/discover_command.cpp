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
#include "engine/receive/receiver.h"

namespace ferrolan_cli {

const char* discoverHelp() {
  return R"(usage: ferrolan-cli discover [options]

Searches the usable networks for LocalSend devices: multicast announcements, and a
scan of the /24 around each own address when nobody answers in the first second.
FERROLAN_INTERFACES applies: set to the empty text, no network is usable and
nothing is searched (exit code 1). While it runs it holds the first free port
from 53317 to 53320 and announces that one, so the devices that answer reach it;
a file or text offered there is declined (403) with a line on standard error.
When no such port is free it only listens for devices that announce themselves.

options:
  --seconds N    how long to search, 1 to 3600 (default 5); SIGINT ends it early
  --alias NAME   the name others see in the announcements (default: the name kept
                 in the data folder)
  --json         JSON lines even when standard output is a terminal
  --             ends the options

On a terminal standard output gets a table of the devices found (a "?" after a
fingerprint the device has not proven); "ferrolan-cli send" takes a name or the
start of a fingerprint from it. Otherwise (or with --json) it gets one line per
device:
  {"event":"device","alias","version","deviceModel","deviceType","fingerprint",
   "port","protocol","download","address","verified"}
Exit codes: 0 the search ran (whether or not a device answered); 1 no usable
network, identity or credentials; 2 bad use.
)";
}

int runDiscover(const Arguments& arguments) {
  installStopSignals();
  DiscoverOptions options;
  std::string error;
  if (!parseDiscoverOptions(arguments, &options, &error)) return fail(error, kExitUsage);
  const bool json = options.json || !standardOutputIsTerminal();

  // Checked first: without a usable network nothing may be sent anywhere.
  std::vector<localsend::Network> networks = usableNetworks(false);
  if (networks.empty()) {
    return fail("no usable network (FERROLAN_INTERFACES may leave none): nothing was searched", kExitFailed);
  }
  std::optional<localsend::DeviceCredentials> credentials = loadDeviceCredentials(&error);
  if (!credentials) return fail(error, kExitFailed);

  std::vector<localsend::Device> devices;
  {
    DeviceSearch search(*credentials, aliasToUse(options.alias), networks);
    search.run(options.seconds * 1000, nullptr);
    devices = search.devices();
  }
  std::vector<std::string> names;
  for (const localsend::Device& device : devices) names.push_back(device.info.alias);
  keepDeviceNames(names);
  if (json) {
    for (const localsend::Device& device : devices) printEvent(deviceLine(device));
  } else if (!devices.empty()) {
    for (const std::string& line : deviceTableLines(devices)) printLine(Stream::output, line);
  }
  if (devices.empty()) warn("no device answered in " + std::to_string(options.seconds) + " s");
  return kExitOk;
}

}  // namespace ferrolan_cli
