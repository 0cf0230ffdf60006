#include "cli/device_search.h"

#include <chrono>

#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "engine/receive/own_device.h"

namespace ferrolan_cli {
namespace {

constexpr int kSearchWakeMilliseconds = 100;

}  // namespace

DeviceSearch::DeviceSearch(const localsend::DeviceCredentials& credentials, const std::string& alias,
                           const std::vector<localsend::Network>& networks)
    : discovery_(std::make_unique<localsend::Discovery>(*credentials.client, [] {})) {
  localsend::Discovery* discovery = discovery_.get();
  listener_ = std::make_unique<RegistrationListener>(
      *credentials.server, localsend::ownDeviceInfo(alias, credentials.identity.fingerprint, 0), networks,
      [discovery](const localsend::DeviceInfo& info, const std::string& address, bool verified) {
        discovery->onRegistered(info, address, verified);
      });
  discovery_->setOwnInfo(listener_->ownInfo());
  discovery_->setNetworks(networks);
}

DeviceSearch::~DeviceSearch() {
  // Registrations stop before the discovery they feed goes.
  listener_.reset();
  discovery_.reset();
}

bool DeviceSearch::run(int milliseconds, const std::function<bool(const std::vector<localsend::Device>&)>& enough) {
  if (port() != 0) {
    discovery_->search();
  } else {
    warn("no port from " + std::to_string(localsend::kDefaultPort) + " to " + std::to_string(localsend::kLastPort) +
         " could be had (other programs hold them): devices could not answer this search, so it only listens "
         "for devices that announce themselves");
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (waitForWake(kSearchWakeMilliseconds, false) == Wake::stop) return false;
    if (enough && enough(discovery_->devices())) break;
  }
  return true;
}

std::vector<localsend::Device> DeviceSearch::devices() const { return discovery_->devices(); }

std::optional<localsend::Target> DeviceSearch::targetFor(const localsend::Device& device) const {
  return discovery_->targetFor(device);
}

}  // namespace ferrolan_cli
