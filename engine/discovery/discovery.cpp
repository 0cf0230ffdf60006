// The discovery's public face and its device table: construction and teardown,
// the own description and networks, searches, and what the plug-in asks.
#include "engine/discovery/discovery.h"

#include <utility>

#include "engine/http/address.h"
#include "base/log.h"
#include "base/text.h"

namespace localsend {
namespace {

// A sighting goes through remember, which updates the table, has settleTableLocked compare what
// the rows show and pick the next expiry check, and leaves afterTableChange to schedule that check
// and call onChanged_ once the mutex is released. recheck enters the same path from the job timer.
// A search is a time window plus queued jobs, so search does not wait for answers. Methods whose
// names end in Locked expect the caller to hold mutex_, which is not recursive.
constexpr SteadyNanos kSearchWindow = 4 * kSecond;
constexpr SteadyNanos kSearchSettled = 4100 * kMillisecond;
constexpr SteadyNanos kScanAfter = kSecond;

bool sameNetworks(const std::vector<Network>& a, const std::vector<Network>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].index != b[i].index || a[i].address != b[i].address || a[i].prefixLength != b[i].prefixLength)
      return false;
  return true;
}

}  // namespace

Discovery::Discovery(const TlsCredentials& clientCredentials, std::function<void()> onChanged)
    : credentials_(clientCredentials), onChanged_(std::move(onChanged)) {
  jobTimer_ = std::thread([this] { runJobs(); });
  try {
    answerWorker_ = std::thread([this] { runAnswers(); });
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, and destroying a
    // joinable std::thread terminates the program, so the timer is stopped and joined here.
    stop();
    jobTimer_.join();
    throw;
  }
}

Discovery::~Discovery() {
  stop();
  jobTimer_.join();
  answerWorker_.join();
  // The job timer is gone, so no scan can start any more.
  if (scanThread_.joinable()) scanThread_.join();
  closeMulticastSockets();
}

void Discovery::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so runJobs cannot test the flag, miss the notification and then sleep.
    stopping_ = true;
    jobs_.clear();
    answers_.clear();
  }
  jobsChanged_.notify_all();
  answersWaiting_.notify_all();
  scanGroup_.cancel();
  answerGroup_.cancel();
}

void Discovery::setOwnInfo(const DeviceInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  ownInfo_ = info;
}

void Discovery::setNetworks(const std::vector<Network>& networks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A socket that could not be created leaves sockets_ shorter, say 2 for 3 networks, so the
    // next call opens the same list again. With equal sizes, index i means the same network in
    // both.
    bool unchanged = sameNetworks(networks, networks_) && sockets_.size() == networks.size();
    networks_ = networks;
    if (unchanged) {
      for (std::size_t i = 0; i < sockets_.size(); ++i) sockets_[i]->network.receiving = networks[i].receiving;
      return;
    }
  }
  closeMulticastSockets();
  SocketList opened;
  base::guardedStep("joining the multicast group", [&] { opened = openMulticastSockets(networks); });
  std::lock_guard<std::mutex> lock(mutex_);
  sockets_ = std::move(opened);
}

void Discovery::search() {
  const SteadyNanos now = steadyNow();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reset before the announcement goes out: an answer can arrive at once, and a later reset
    // would wipe the flag it set.
    searchStart_ = now;
    searchEnd_ = now + kSearchWindow;
    foundSinceSearch_ = false;
  }
  sendAnnouncement(false, true, 0);
  scheduleAnnouncements(now, false);
  // The end of the window changes no row, so it needs its own notice. With searches at 10 s and 12
  // s, the job at 14.1 s finds the end moved to 16 s and stays silent; the one at 16.1 s tells,
  // unless a scan is running.
  schedule(now + kSearchSettled, [this] {
    if (!isSearching()) tellChanged();
  });
  schedule(now + kScanAfter, [this] { maybeStartScan(); });
}

void Discovery::announceReceiving() { scheduleAnnouncements(steadyNow(), true); }

bool Discovery::isSearching() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return isSearchingLocked(steadyNow());
}

const Network* Discovery::networkForLocked(std::uint32_t ip, std::optional<std::int32_t> preferredIndex) const {
  const Network* chosen = nullptr;
  for (const Network& network : networks_) {
    if (!sameSubnet(ip, network.address, network.prefixLength)) continue;
    // The first match stays unless a later one has the preferred index: with 2 and 3 both holding
    // ip, preferring 3 gives 3, preferring 7 or nothing gives 2.
    if (!chosen || (preferredIndex && network.index == *preferredIndex)) chosen = &network;
  }
  return chosen;
}

bool Discovery::isSearchingLocked(SteadyNanos now) const { return scanning_.load() || now < searchEnd_; }

std::vector<Device> Discovery::devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_.live(steadyNow());
}

std::optional<Device> Discovery::find(std::string_view fingerprint) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_.find(fingerprint, steadyNow());
}

std::optional<Target> Discovery::targetFor(const Device& device) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Network* chosen = networkForLocked(device.ip, device.ifIndex);
  if (!chosen) return std::nullopt;
  return targetOf(device, chosen->address, chosen->index);
}

Target Discovery::targetOf(const Device& device, std::uint32_t localAddress, std::int32_t ifIndex) {
  Target target;
  target.host = device.address;
  target.port = device.info.port;
  target.https = device.info.protocol != "http";
  target.fingerprint = device.info.fingerprint;
  target.localAddress = localAddress;
  target.ifIndex = ifIndex;
  return target;
}

void Discovery::onRegistered(const DeviceInfo& info, const std::string& address, bool verified) {
  Device device;
  device.info = info;
  device.address = address;
  device.ip = parseAddress(address);
  device.verified = verified;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (base::equalsNoCase(info.fingerprint, ownInfo_.fingerprint)) return;
    const Network* network = networkForLocked(device.ip, std::nullopt);
    if (!network) return;
    device.ifIndex = network->index;
    device.localAddress = network->address;
  }
  remember(std::move(device));
}

void Discovery::remember(Device device) {
  const SteadyNanos now = steadyNow();
  bool changed = false;
  SteadyNanos next = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // now was read before the lock, so a search may have begun since: a sighting at 9.9 s does not
    // count as found for a search started at 10 s.
    if (table_.remember(std::move(device), now) && now >= searchStart_) foundSinceSearch_ = true;
    changed = settleTableLocked(now, &next);
  }
  afterTableChange(changed, next);
}

void Discovery::recheck() {
  const SteadyNanos now = steadyNow();
  bool changed = false;
  SteadyNanos next = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared first, since nextRecheck gives 0 while an earlier or equal check is on record, and
    // the chain of checks would end here.
    table_.clearScheduledRecheck();
    table_.removeExpired(now);
    changed = settleTableLocked(now, &next);
  }
  afterTableChange(changed, next);
}

// Both calls change the table: one stores the new signature, the other records the check as
// scheduled. The caller must pass both results to afterTableChange, or the change goes untold and
// the check never runs.
bool Discovery::settleTableLocked(SteadyNanos now, SteadyNanos* next) {
  bool changed = table_.updateSignature(now);
  *next = table_.nextRecheck();
  return changed;
}

void Discovery::afterTableChange(bool changed, SteadyNanos next) {
  if (next != 0) schedule(next, [this] { recheck(); });
  if (changed) tellChanged();
}

void Discovery::tellChanged() {
  if (onChanged_) base::guardedStep("telling the devices changed", onChanged_);
}

}  // namespace localsend
