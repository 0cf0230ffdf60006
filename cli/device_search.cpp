/*
 * Runs a private engine for the length of one search. The constructor takes the port and starts
 * the rounds, run sends the search and then waits in short steps, and the device queries read what
 * discovery has gathered so far. Teardown goes the other way round, so nothing still running can
 * reach an engine that is gone.
 */
#include "cli/device_search.h"

#include <chrono>

#include "cli/commands.h"
#include "cli/registration_listener.h"
#include "cli/stop_signals.h"

namespace ferrolan_cli {
namespace {

constexpr int kSearchWakeMilliseconds = 100;
constexpr int kListenerStopWaitMilliseconds = 2000;

}  // namespace

DeviceSearch::DeviceSearch(const localsend::DeviceCredentials& credentials, const std::string& alias,
                           const std::vector<localsend::Network>& networks) {
  // The callback looks engine_ up only when it is called, because the pointer is still empty while
  // the Service is being built. It must therefore not be called before this assignment is done.
  engine_ = std::make_unique<localsend::Service>(
      credentials, registrationOnlyCallbacks([this]() -> localsend::Receiver& { return engine_->receiver(); }),
      registrationListenerOptions(alias, networks));
  listening_ = engine_->networkPass();
  engine_->scheduleRounds(0, localsend::kNever);
  engine_->startRounds();
}

DeviceSearch::~DeviceSearch() {
  // The ticks end, then the connections, before the engine goes.
  engine_->stopRounds();
  engine_->receiver().stopReceiving(kListenerStopWaitMilliseconds);
  engine_.reset();
}

bool DeviceSearch::run(int milliseconds, const std::function<bool(const std::vector<localsend::Device>&)>& enough) {
  if (port() != 0) {
    engine_->discovery().search();
  } else {
    warn("no port from " + std::to_string(localsend::kDefaultPort) + " to " + std::to_string(localsend::kLastPort) +
         " could be had (other programs hold them): devices could not answer this search, so it only listens "
         "for devices that announce themselves");
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    // Each pass waits up to 100 ms before asking enough, so a stop signal comes first and gives
    // false. Running out of time and having enough both give true.
    if (waitForWake(kSearchWakeMilliseconds, false) == Wake::stop) return false;
    if (enough && enough(engine_->discovery().devices())) break;
  }
  return true;
}

std::vector<localsend::Device> DeviceSearch::devices() const { return engine_->discovery().devices(); }

std::optional<localsend::Target> DeviceSearch::targetFor(const localsend::Device& device) const {
  return engine_->discovery().targetFor(device);
}

}  // namespace ferrolan_cli
