// The house thread: once a second it runs a round of the engine (the receiver's tick,
// and at least every 5 seconds, at once after an interface change or a request, a
// network pass), and every 60 seconds (and on request) it asks the firewall. Each
// round is a guarded step, so one failing round never ends the loop.
#include <chrono>

#include "base/log.h"
#include "engine/discovery/interfaces.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/send/send_job.h"
#include "engine/service/service.h"
#include "plugin/environment.h"
#include "plugin/localsend_plugin.h"

namespace localsend {
namespace {

constexpr SteadyNanos kFirewallProbeInterval = 60 * kSecond;
constexpr auto kRoundInterval = std::chrono::seconds(1);
constexpr auto kRequestWait = std::chrono::seconds(2);

}  // namespace

void LocalSendPlugin::houseLoop() {
  // The watch only wakes the loop; a machine without it still gets a pass every 5 s.
  std::string watchError;
  if (!engine_->watchInterfaces(&watchError)) {
    base::logWarning("interface changes are not watched: " + watchError);
  }

  base::guardedStep("sweeping partial files", [this] {
    unsigned swept = sweepPartialFiles(receiveFolder());
    if (swept > 0) base::logInfo(std::to_string(swept) + " partial file(s) left by an earlier run deleted");
  });

  // Zero makes the first round probe the firewall without being asked.
  SteadyNanos nextFirewallProbe = 0;
  std::unique_lock<std::mutex> house(houseLock_);
  while (!stopHouse_) {
    // Both requests are taken and cleared under the lock before the round begins, so one that
    // arrives during the round stays set for the next.
    const bool networkAsked = std::exchange(networkChanged_, false);
    const bool probeAsked = std::exchange(probeRequested_, false);
    // The round runs unlocked: its callbacks take stateLock_, which is never held together with
    // houseLock_, and requesters must be able to set their flags meanwhile.
    house.unlock();
    const SteadyNanos now = steadyNow();
    const RoundPlan plan = engine_->planRound(now, networkAsked);
    bool probed = false;
    base::guardedStep("the house round", [&] {
      engine_->runRound(plan);
      if (!probeAsked && now < nextFirewallProbe) return;
      // The next time and the mark are set before the probe itself, so a probe that fails still
      // counts as done: its waiters are released and the next one is due 60 s later.
      nextFirewallProbe = steadyNow() + kFirewallProbeInterval;
      probed = true;
      probeFirewallNow();
    });
    house.lock();
    // This counts planned passes, even when the guarded step failed, so that waitForHouse does not
    // sit out its full time after an error.
    if (plan.pass) ++networkPasses_;
    if (probed) ++firewallProbes_;
    passDone_.notify_all();
    if (stopHouse_) break;
    // The flags are checked under the lock that the wait releases, so a request made during the
    // round starts the next one at once instead of after a second.
    if (!networkChanged_ && !probeRequested_) wake_.wait_for(house, kRoundInterval);
  }
  // The callback for interface changes takes houseLock_, so the watch is stopped with that lock
  // released.
  house.unlock();
  engine_->stopWatching();
}

void LocalSendPlugin::probeFirewallNow() {
  FirewallState probed = probeFirewall(exePath_);
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Most probes find the same state; comparing first spares the launcher a refresh for those.
    changed = !(probed == firewallState_);
    firewallState_ = probed;
  }
  if (changed) refresh();
}

PassInput LocalSendPlugin::networkPassInput() {
  std::vector<NetworkInterface> interfaces = listInterfaces();
  Settings settings;
  std::set<std::string> allowedIds;
  PassInput input;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    settings = settings_;
    for (const auto& entry : allowedNetworks_) allowedIds.insert(entry.first);
    // A job that exists but reports no progress does not count as sending.
    input.sending = sendJob_ && sendJob_->progress().has_value();
  }
  input.networks = engineNetworks(interfaces, settings.receive, settings.receiveOnAllNetworks, allowedIds);
  input.alias = settings.alias.empty() ? computerName() : settings.alias;
  input.pin = settings.pin;
  input.folder = settings.folder.empty() ? defaultReceiveFolder() : settings.folder;
  input.reserve = kDefaultReserve;
  return input;
}

void LocalSendPlugin::networkPassDone(const PassResult& result) {
  NetworkState fresh;
  fresh.statusKnown = true;
  fresh.networks = result.networks;
  fresh.connected = !fresh.networks.empty();
  fresh.port = result.port;
  fresh.addresses = result.addresses;
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    changed = networkStateDiffers(fresh, networkState_);
    networkState_ = fresh;
  }
  if (changed) refresh();
}

void LocalSendPlugin::waitForHouse(bool network, bool firewall) {
  // Before the engine has started there is no thread to answer, so the call returns at once.
  if (!houseThread_.joinable()) return;
  std::unique_lock<std::mutex> house(houseLock_);
  // The counters are read under the same lock as the flags are set. With networkPasses_ at 7, a
  // wait for the network ends when it reaches 8.
  const std::uint64_t passes = networkPasses_;
  const std::uint64_t probes = firewallProbes_;
  networkChanged_ = true;
  if (firewall) probeRequested_ = true;
  wake_.notify_all();
  // The wait can also end by time, and the caller is not told which it was. The stop flag is part
  // of the condition so that the destructor's notify releases a waiter.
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
  // Notifying after the lock is released lets the woken thread take it straight away.
  wake_.notify_all();
}

}  // namespace localsend
