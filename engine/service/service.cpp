/*
 * Runs the engine in rounds that tick the receiver and bring listening and discovery in line with
 * the current networks. A pass takes fresh input, lets the receiver listen, compares the result
 * with the state before, and hands the outcome to the discovery and the owner's callbacks.
 * Registrations flow the other way, from the receiver into the discovery, which is why the
 * discovery is made first and freed last. The rounds come from the owner's loop or from a thread
 * started here.
 */
#include "engine/service/service.h"

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "engine/discovery/discovery.h"
#include "engine/discovery/interface_changes.h"
#include "engine/receive/own_device.h"
#include "engine/security/device_credentials.h"

namespace localsend {
namespace {

constexpr auto kRoundWait = std::chrono::seconds(1);

std::vector<Network> receivingOnes(const std::vector<Network>& networks) {
  std::vector<Network> receiving;
  for (const Network& network : networks)
    if (network.receiving) receiving.push_back(network);
  return receiving;
}

std::vector<Network> usableOnes(const std::vector<Network>& networks) {
  std::vector<Network> usable;
  for (const Network& network : networks)
    if (isUsable(network)) usable.push_back(network);
  return usable;
}

}  // namespace

// options_ is declared before schedule_, so its timings are already in place when the schedule is
// built from them.
Service::Service(const DeviceCredentials& credentials, ReceiverCallbacks callbacks, ServiceOptions options)
    : options_(std::move(options)), fingerprint_(credentials.identity.fingerprint), schedule_(options_.rounds, 0, 0) {
  discovery_ = std::make_unique<Discovery>(
      *credentials.client, options_.devicesChanged ? options_.devicesChanged : std::function<void()>([] {}));
  // The owner's callback is moved out before its slot is overwritten; the wrapper then calls it
  // first and the discovery second. It captures this, so the receiver must not outlive the
  // service.
  auto registered = std::move(callbacks.deviceRegistered);
  callbacks.deviceRegistered = [this, registered](const DeviceInfo& info, const std::string& address, bool verified) {
    if (registered) registered(info, address, verified);
    discovery_->onRegistered(info, address, verified);
  };
  receiver_ = std::make_unique<Receiver>(*credentials.server, std::move(callbacks), options_.receiverTimings);
  if (!options_.takesTexts) receiver_->declineTexts();
}

Service::~Service() {
  // The rounds use both the receiver and the discovery, so their thread must have ended before
  // either is freed. The receiver goes before the discovery because its registration callback
  // calls into it.
  stopRounds();
  stopWatching();
  receiver_.reset();
  discovery_.reset();
}

bool Service::watchInterfaces(std::string* error) {
  // The watch only hurries the next pass; without it one still runs on its interval.
  watch_ = std::make_unique<InterfaceChanges>([this] {
    if (options_.interfacesChanged) options_.interfacesChanged();
  });
  return watch_->start(error);
}

void Service::stopWatching() {
  if (watch_) watch_->stop();
}

void Service::runRound(const RoundPlan& plan) {
  if (plan.tick) receiver_->tick();
  if (plan.pass) networkPass();
}

PassResult Service::networkPass() {
  // Without a passInput the pass works with no networks and default values.
  const PassInput input = options_.passInput ? options_.passInput() : PassInput();
  PassResult result;
  result.networks = input.networks;
  const std::vector<Network> listenOn =
      options_.listenOn == ServiceOptions::ListenOn::everyNetwork ? input.networks : receivingOnes(input.networks);
  // The port is not known before listening, so 0 stands in for it; when the listening then
  // changes, the configure call below brings the real one.
  if (options_.configureBeforeListening && !configured_) {
    receiver_->configure(ownDeviceInfo(input.alias, fingerprint_, 0), input.pin, input.folder, input.reserve);
    configured_ = true;
  }

  // Both values are read before listen changes them. Going from port 0 to a held port counts as a
  // change, and so does losing the port.
  const std::vector<std::string> oldAddresses = receiver_->listeningAddresses();
  const int oldPort = receiver_->port();
  // The port moves back to the preferred one only while nothing is going on.
  const bool allowReturn = !input.sending && !receiver_->pendingRequest() && !receiver_->progress();
  result.port = receiver_->listen(listenOn, options_.preferredPort, allowReturn);
  result.addresses = receiver_->listeningAddresses();
  result.ownInfo = ownDeviceInfo(input.alias, fingerprint_, result.port);
  result.listeningChanged = !sameAddresses(result.addresses, oldAddresses) || result.port != oldPort;
  result.discoveryNetworks = options_.discoveryNetworks == ServiceOptions::DiscoveryNetworks::usableOnly
                                 ? usableOnes(input.networks)
                                 : input.networks;

  if (options_.configure == ServiceOptions::Configure::everyPass || result.listeningChanged) {
    receiver_->configure(result.ownInfo, input.pin, input.folder, input.reserve);
    configured_ = true;
  }
  // The discovery gets the new port and networks before the announcement below, which would
  // otherwise go out with the old ones.
  discovery_->setOwnInfo(result.ownInfo);
  discovery_->setNetworks(result.discoveryNetworks);
  if (result.listeningChanged) {
    if (options_.listeningChanged) options_.listeningChanged(result);
    // With port 0 there is nothing others could connect to, so nothing is announced.
    if (options_.announceReceiving && result.port != 0) discovery_->announceReceiving();
  }
  if (options_.passDone) options_.passDone(result);
  return result;
}

void Service::startRounds() {
  rounds_ = std::thread([this] { roundLoop(); });
}

void Service::roundLoop() {
  std::unique_lock<std::mutex> lock(roundsMutex_);
  // The wait gives false on a timeout, which runs a round, and true once a stop is asked for. The
  // first round therefore comes a second after the start, and each wait begins when the round
  // before it has ended.
  while (!roundsWake_.wait_for(lock, kRoundWait, [this] { return stopRounds_; })) {
    // Released during the round so that stopRounds can set its flag while a long pass runs.
    lock.unlock();
    base::guardedStep("a receiver tick", [this] { runRound(planRound(steadyNow(), false)); });
    lock.lock();
  }
}

void Service::stopRounds() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the loop's check and
    // its wait. Nothing sets it back, so a thread started later ends at its first check.
    std::lock_guard<std::mutex> lock(roundsMutex_);
    stopRounds_ = true;
  }
  roundsWake_.notify_all();
  // Waits for a round in progress to finish. A thread never started or already joined is not
  // joinable, which makes repeated calls harmless.
  if (rounds_.joinable()) rounds_.join();
}

}  // namespace localsend
