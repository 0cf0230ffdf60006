// The house thread: once a second it ticks the receiver, at least every 5 seconds
// (and at once after an interface change or a request) it runs a network pass, and
// every 60 seconds (and on request) it asks the firewall. Each round is a guarded
// step, so one failing round never ends the loop.
#include <algorithm>
#include <chrono>

#include "engine/discovery/discovery.h"
#include "engine/discovery/interface_changes.h"
#include "engine/discovery/interfaces.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/send/send_job.h"
#include "plugin/localsend_plugin.h"
#include "base/log.h"

namespace localsend {
namespace {

constexpr SteadyNanos kNetworkPassInterval = 5 * kSecond;
constexpr SteadyNanos kFirewallProbeInterval = 60 * kSecond;
constexpr auto kRoundInterval = std::chrono::seconds(1);
constexpr auto kRequestWait = std::chrono::seconds(2);

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

void LocalSendPlugin::houseLoop() {
  // The watch only wakes the loop; a machine without it still gets a pass every 5 s.
  interfaceChanges_ = std::make_unique<InterfaceChanges>([this] {
    {
      std::lock_guard<std::mutex> hold(houseLock_);
      networkChanged_ = true;
    }
    wake_.notify_all();
  });
  std::string watchError;
  if (!interfaceChanges_->start(&watchError)) {
    base::logWarning("interface changes are not watched: " + watchError);
  }

  base::guardedStep("sweeping partial files", [this] {
    unsigned swept = sweepPartialFiles(receiveFolder());
    if (swept > 0) base::logInfo(std::to_string(swept) + " partial file(s) left by an earlier run deleted");
  });

  SteadyNanos nextNetworkPass = 0;
  SteadyNanos nextFirewallProbe = 0;
  std::unique_lock<std::mutex> house(houseLock_);
  while (!stopHouse_) {
    const bool networkAsked = std::exchange(networkChanged_, false);
    const bool probeAsked = std::exchange(probeRequested_, false);
    house.unlock();
    const SteadyNanos now = steadyNow();
    const bool doNetwork = networkAsked || now >= nextNetworkPass;
    bool probed = false;
    base::guardedStep("the house round", [&] {
      if (receiver_) receiver_->tick();
      if (doNetwork) {
        nextNetworkPass = steadyNow() + kNetworkPassInterval;
        networkPass();
      }
      if (!probeAsked && now < nextFirewallProbe) return;
      nextFirewallProbe = steadyNow() + kFirewallProbeInterval;
      probed = true;
      probeFirewallNow();
    });
    house.lock();
    if (doNetwork) ++networkPasses_;
    if (probed) ++firewallProbes_;
    passDone_.notify_all();
    if (stopHouse_) break;
    if (!networkChanged_ && !probeRequested_) wake_.wait_for(house, kRoundInterval);
  }
  house.unlock();
  interfaceChanges_->stop();
}

void LocalSendPlugin::probeFirewallNow() {
  FirewallState probed = probeFirewall(exePath_);
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    changed = !(probed == firewallState_);
    firewallState_ = probed;
  }
  if (changed) refresh();
}

void LocalSendPlugin::networkPass() {
  std::vector<NetworkInterface> interfaces = listInterfaces();
  Settings settings;
  std::set<std::string> allowedIds;
  bool sending = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    settings = settings_;
    for (const auto& entry : allowedNetworks_) allowedIds.insert(entry.first);
    sending = sendJob_ && sendJob_->progress().has_value();
  }
  NetworkState fresh;
  fresh.statusKnown = true;
  fresh.networks = engineNetworks(interfaces, settings.receive, settings.receiveOnAllNetworks, allowedIds);
  fresh.connected = !fresh.networks.empty();
  std::vector<Network> listenOn;
  for (const Network& network : fresh.networks) {
    if (network.receiving) listenOn.push_back(network);
  }

  const std::vector<std::string> oldAddresses = sorted(receiver_->listeningAddresses());
  const int oldPort = receiver_->port();
  // The port moves back to 53317 only while nothing is going on.
  const bool allowReturn = !sending && !receiver_->pendingRequest() && !receiver_->progress();
  fresh.port = receiver_->listen(listenOn, kDefaultPort, allowReturn);
  fresh.addresses = receiver_->listeningAddresses();

  const DeviceInfo info = ownDeviceInfo(fresh.port);
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    changed = networkStateDiffers(fresh, networkState_);
    networkState_ = fresh;
  }
  receiver_->configure(info, settings.pin, receiveFolder(), kDefaultReserve);
  discovery_->setOwnInfo(info);
  discovery_->setNetworks(fresh.networks);

  if (sorted(fresh.addresses) != oldAddresses || fresh.port != oldPort) {
    base::logInfo("receiving on " + std::to_string(fresh.addresses.size()) + " network(s), port " +
                  std::to_string(fresh.port));
    if (fresh.port != 0) discovery_->announceReceiving();
  }
  if (changed) refresh();
}

void LocalSendPlugin::waitForHouse(bool network, bool firewall) {
  if (!houseThread_.joinable()) return;
  std::unique_lock<std::mutex> house(houseLock_);
  const std::uint64_t passes = networkPasses_;
  const std::uint64_t probes = firewallProbes_;
  networkChanged_ = true;
  if (firewall) probeRequested_ = true;
  wake_.notify_all();
  passDone_.wait_for(house, kRequestWait, [&] {
    return stopHouse_ || ((!network || networkPasses_ > passes) && (!firewall || firewallProbes_ > probes));
  });
}

void LocalSendPlugin::requestNetworkPass() { waitForHouse(true, false); }

void LocalSendPlugin::requestHouseRound() { waitForHouse(true, true); }

void LocalSendPlugin::wakeHouse() {
  {
    std::lock_guard<std::mutex> hold(houseLock_);
    networkChanged_ = true;
    probeRequested_ = true;
  }
  wake_.notify_all();
}

}  // namespace localsend
