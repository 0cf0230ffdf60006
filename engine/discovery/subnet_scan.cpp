// The scan of the /24 around each own address when a search heard nothing: up to 32
// workers ask every other host there to register, over HTTPS, and keep each device
// whose certificate proves the fingerprint it names.
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "engine/core/peer_input.h"
#include "engine/discovery/discovery.h"
#include "engine/discovery/scan_targets.h"
#include "engine/http/address.h"

namespace localsend {
namespace {

// Measured from one start to the next, however long the scan took.
constexpr SteadyNanos kScanSpacing = 20 * kSecond;
constexpr std::size_t kScanWorkers = 32;
constexpr std::chrono::milliseconds kScanConnect{600};
constexpr std::chrono::milliseconds kScanTimeout{2000};
constexpr std::uint64_t kScanBodyLimit = 65536;

}  // namespace

// Claims the scan under the mutex by setting scanning_, so of two calls at once only one goes on,
// then starts the thread with the mutex released.
void Discovery::maybeStartScan() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const SteadyNanos now = steadyNow();
    if (stopping_ || foundSinceSearch_ || scanning_.load()) return;
    // Zero means no scan has started yet. With a last start at 100 s, a call at 115 s returns and
    // one at 120 s goes on.
    if (lastScanStart_ != 0 && now - lastScanStart_ < kScanSpacing) return;
    scanning_ = true;
    lastScanStart_ = now;
  }
  // The previous thread may still be in its last steps after it cleared scanning_. It must be
  // joined in any case, because assigning to a joinable std::thread ends the program.
  if (scanThread_.joinable()) scanThread_.join();
  scanGroup_.reset();
  {
    // Stopping may have begun while the mutex was free, so it is asked again before a thread is
    // made, and the claim is given back.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      scanning_ = false;
      return;
    }
  }
  try {
    scanThread_ = std::thread([this] {
      base::guardedStep("a scan", [this] { scan(); });
      scanning_ = false;
      if (!isSearching()) tellChanged();
    });
  } catch (const std::system_error&) {
    // No thread could be made, so the claim is released. lastScanStart_ stays, and the next try
    // still waits out the spacing.
    scanning_ = false;
  }
}

// Copies what it needs under the mutex and then does all requests without it, so slow hosts do not
// hold up other users of the discovery.
void Discovery::scan() {
  std::vector<ScanTarget> targets;
  std::string body;
  std::string ownFingerprint;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    targets = scanTargets(networks_);
    body = deviceInfoJson(ownInfo_, true).dump();
    ownFingerprint = ownInfo_.fingerprint;
  }
  // Shared by all workers: each fetch_add hands out a different index, so no target is asked twice
  // and a fast worker simply takes more.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= targets.size() || scanGroup_.cancelled()) return;
      const ScanTarget& scanned = targets[index];
      Target target;
      target.host = addressText(scanned.address);
      target.localAddress = scanned.localAddress;
      target.ifIndex = scanned.ifIndex;
      Response response = request(&credentials_, target,
                                  {.path = kRegisterPath,
                                   .body = body,
                                   .answerTimeout = kScanTimeout,
                                   .group = &scanGroup_,
                                   .connectTimeout = kScanConnect,
                                   .answerLimit = kScanBodyLimit});
      if (response.status != 200) continue;
      std::optional<base::Json> answer = parseBoundedJson(response.body, kDeviceInfoTokenLimit);
      std::optional<DeviceInfo> info = answer ? parseDeviceInfo(*answer) : std::nullopt;
      // The named fingerprint must match the one from the connection's certificate, in either
      // letter case. An answer with this device's own fingerprint is skipped, so it does not list
      // itself.
      if (!info || !base::equalsNoCase(info->fingerprint, response.peerFingerprint) ||
          base::equalsNoCase(info->fingerprint, ownFingerprint))
        continue;
      // What was reached, whatever the body says.
      info->port = kDefaultPort;
      info->protocol = "https";
      // The address fields come from the target that was asked, not from the answer.
      Device device;
      device.info = std::move(*info);
      device.address = target.host;
      device.ip = scanned.address;
      device.ifIndex = scanned.ifIndex;
      device.localAddress = scanned.localAddress;
      device.verified = true;
      remember(std::move(device));
    }
  };
  std::vector<std::thread> workers;
  // No more workers than targets: 253 targets get 32 workers, a single target gets one.
  const std::size_t count = std::min(targets.size(), kScanWorkers);
  for (std::size_t i = 0; i < count; ++i) {
    bool started = base::guardedStep("starting a scan's workers", [&] {
      workers.emplace_back([&] { base::guardedStep("a scan's worker", work); });
    });
    // The workers already running still cover every target through the shared counter, so a failed
    // start only makes the scan slower unless it was the first.
    if (!started) break;
  }
  // The workers use this function's locals by reference, so all of them must end before it
  // returns.
  for (std::thread& worker : workers) worker.join();
}

}  // namespace localsend
