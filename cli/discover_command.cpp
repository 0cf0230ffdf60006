#include "cli/discover_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/event_lines.h"
#include "engine/receive/own_device.h"
#include "cli/send_command.h"
#include "cli/stop_signals.h"
#include "cli/usable_networks.h"
#include "engine/discovery/discovery.h"
#include "engine/receive/receiver.h"

namespace ferrolan_cli {
namespace {

constexpr int kWakeMilliseconds = 250;
constexpr int kDefaultSeconds = 5;
constexpr int kMostSeconds = 3600;

bool parseDiscoverOptions(const Arguments& arguments, int* seconds, std::string* error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != "--seconds") {
      *error = "unknown argument " + arguments[i];
      return false;
    }
    const std::string value = i + 1 < arguments.size() ? arguments[++i] : "";
    if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(value) < 1 || std::stoi(value) > kMostSeconds) {
      *error = "--seconds needs a whole number from 1 to 3600";
      return false;
    }
    *seconds = std::stoi(value);
  }
  return true;
}

rendalo::Json deviceLine(const localsend::Device& device) {
  rendalo::Json line = localsend::deviceInfoJson(device.info, true);
  line.set("event", "device");
  line.set("address", device.address);
  line.set("verified", device.verified);
  return line;
}

}  // namespace

const char* discoverHelp() {
  return R"(usage: ferrolan-cli discover [--seconds N]

Searches the usable networks for LocalSend devices for N seconds (default 5):
multicast announcements, and a scan of the /24 around each own address when
nobody answers in the first second. FERROLAN_INTERFACES applies: set to the empty
text, no network is usable and nothing is searched (exit code 1).

Standard output gets one line per device found:
  {"event":"device","alias","version","deviceModel","deviceType","fingerprint",
   "port","protocol","download","address","verified"}
Exit codes: 0 the search ran (whether or not a device answered); 1 no usable
network, identity or credentials; 2 bad use.
)";
}

int runDiscover(const Arguments& arguments) {
  installStopSignals();
  int seconds = kDefaultSeconds;
  std::string error;
  if (!parseDiscoverOptions(arguments, &seconds, &error)) return fail(error, kExitUsage);

  // Checked first: without a usable network nothing may be sent anywhere.
  std::vector<localsend::Network> networks = usableNetworks(false);
  if (networks.empty()) {
    return fail("no usable network (FERROLAN_INTERFACES may leave none): nothing was searched", kExitFailed);
  }
  std::optional<localsend::DeviceCredentials> credentials = loadDeviceCredentials(&error);
  if (!credentials) return fail(error, kExitFailed);

  const localsend::DeviceInfo own =
      localsend::ownDeviceInfo("ferrolan-cli", credentials->identity.fingerprint, localsend::kFirstPort);
  auto discovery = std::make_unique<localsend::Discovery>(*credentials->client, [] {});
  discovery->setOwnInfo(own);
  discovery->setNetworks(networks);
  discovery->search();

  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (waitForWake(kWakeMilliseconds, false) == Wake::stop) break;
  }
  std::vector<localsend::Device> devices = discovery->devices();
  discovery.reset();
  for (const localsend::Device& device : devices) printEvent(deviceLine(device));
  if (devices.empty()) std::fprintf(stderr, "ferrolan-cli: no device answered in %d s\n", seconds);
  return kExitOk;
}

}  // namespace ferrolan_cli
