// Starting a send: one at a time, a text of at most 64 KB, the last send kept for
// "send again", and the job's end handed to the engine events with the serial of the
// chosen files it came from.
#include "engine/discovery/discovery.h"
#include "engine/receive/receiver.h"
#include "engine/send/send_job.h"
#include "plugin/localsend_plugin.h"

namespace localsend {
namespace {

constexpr std::size_t kMostTextBytes = 65536;

}  // namespace

std::vector<rendalo::Json> LocalSendPlugin::startSend(const Device& device, const Target& target,
                                                      const Outgoing& outgoing, std::uint64_t chosenSerial) {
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
  auto job = std::make_shared<SendJob>(
      credentials_->client, target, device.info.alias, own, outgoing,
      [this, chosenSerial](const SendOutcome& outcome) { onSendOutcome(outcome, chosenSerial); });
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    finished = std::exchange(sendJob_, std::move(job));
  }
  finished.reset();
  return {rendalo::hideEffect()};
}

}  // namespace localsend
