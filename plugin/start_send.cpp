// Starting a send: one at a time, a text of at most 64 KB, the last send kept for
// "send again", and the job's end handed to the engine events with the serial of the
// chosen files it came from. A send that reached its device remembers the device, so
// that another one using its name later shows as new.
#include <chrono>

#include "engine/discovery/discovery.h"
#include "engine/receive/receiver.h"
#include "engine/send/send_job.h"
#include "plugin/localsend_plugin.h"
#include "base/log.h"

namespace localsend {
namespace {

constexpr std::size_t kMostTextBytes = 65536;

}  // namespace

std::vector<base::Json> LocalSendPlugin::startSend(const Device& device, const Target& target, const Outgoing& outgoing,
                                                   std::uint64_t chosenSerial) {
  const Wording words(currentLocale());
  if (outgoing.kind == Outgoing::Kind::text && outgoing.text.size() > kMostTextBytes) {
    return {rendalo::notifyEffect(words.pick("文字太长了（超过 64 KB）：存成文件再发",
                                             "The text is too long (over 64 KB): save it as a file and send that")),
            rendalo::keepEffect()};
  }
  std::shared_ptr<SendJob> finished;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (sendJob_ && sendJob_->progress()) {
      return {rendalo::notifyEffect(words.pick("正在发送，等这次发完再发", "Still sending; wait until it is done")),
              rendalo::keepEffect()};
    }
    finished = std::move(sendJob_);
    view_.lastSend = LastSend{outgoing, device.info.fingerprint, chosenSerial, steadyNow()};
  }
  // The finished job's thread is joined here, outside the lock.
  finished.reset();
  const DeviceInfo own = ownDeviceInfo(receiver_->port());
  auto job =
      std::make_shared<SendJob>(credentials_->client, target, device.info.alias, own, outgoing,
                                [this, chosenSerial, alias = device.info.alias, fingerprint = device.info.fingerprint,
                                 https = target.https](const SendOutcome& outcome) {
                                  // Before the outcome refreshes the rows, so they already count the device as known.
                                  if (sendReachedDevice(outcome.kind)) rememberSentDevice(alias, fingerprint, https);
                                  onSendOutcome(outcome, chosenSerial);
                                });
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    finished = std::exchange(sendJob_, std::move(job));
  }
  finished.reset();
  return {rendalo::hideEffect()};
}

KnownDevices LocalSendPlugin::knownDevices() {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (view_.knownDevicesLoaded) return view_.knownDevices;
  }
  // Read outside the lock; a list recorded meanwhile wins over the file.
  KnownDevices read = KnownDevices::load(dataFolder_);
  std::lock_guard<std::mutex> hold(stateLock_);
  if (!view_.knownDevicesLoaded) {
    view_.knownDevices = std::move(read);
    view_.knownDevicesLoaded = true;
  }
  return view_.knownDevices;
}

// Called on the send job's thread; one job runs at a time, so saves never overlap.
void LocalSendPlugin::rememberSentDevice(const std::string& alias, const std::string& fingerprint, bool https) {
  knownDevices();
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  KnownDevices copy;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.knownDevices.remember(alias, fingerprint, https, now);
    copy = view_.knownDevices;
  }
  if (!copy.save(dataFolder_)) base::logWarning(std::string(kKnownDevicesFileName) + " could not be written");
}

}  // namespace localsend
