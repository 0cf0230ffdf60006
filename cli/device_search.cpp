#include "cli/device_search.h"

#include <chrono>

#include "cli/stop_signals.h"

namespace ferrolan_cli {
namespace {

constexpr int kWakeMilliseconds = 100;

}  // namespace

DeviceSearch::DeviceSearch(const localsend::TlsCredentials& credentials, const localsend::DeviceInfo& own,
                           const std::vector<localsend::Network>& networks)
    : discovery_(std::make_unique<localsend::Discovery>(credentials, [] {})) {
  discovery_->setOwnInfo(own);
  discovery_->setNetworks(networks);
}

DeviceSearch::~DeviceSearch() = default;

bool DeviceSearch::run(int milliseconds,
                       const std::function<bool(const std::vector<localsend::Device>&)>& enough) {
  discovery_->search();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (waitForWake(kWakeMilliseconds, false) == Wake::stop) return false;
    if (enough && enough(discovery_->devices())) break;
  }
  return true;
}

std::vector<localsend::Device> DeviceSearch::devices() const { return discovery_->devices(); }

std::optional<localsend::Target> DeviceSearch::targetFor(const localsend::Device& device) const {
  return discovery_->targetFor(device);
}

}  // namespace ferrolan_cli
