// The multicast announcements: what this device says on each network, what it does
// with what it hears, and its answer to an announcer, which is a registration with it
// and, when that fails, a multicast answer on that network alone.
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "engine/core/peer_input.h"
#include "engine/discovery/discovery.h"
#include "engine/discovery/multicast_socket.h"
#include "engine/http/address.h"

namespace localsend {
namespace {

constexpr std::size_t kAnswerQueueBound = 16;
constexpr std::chrono::milliseconds kAnswerConnect{2000};
constexpr std::chrono::milliseconds kAnswerTimeout{3000};
constexpr std::uint64_t kAnswerBodyLimit = 65536;
// Each delay counts from the same start, not from the one before: the sends fall 100, 500 and 2000
// ms after it.
constexpr SteadyNanos kAnnouncementDelays[] = {100 * kMillisecond, 500 * kMillisecond, 2000 * kMillisecond};

// Both members carry the same flag, and onAnnouncement accepts either one. An answer is sent with
// false, so hearing it does not call forth another answer.
std::string announcementBody(const DeviceInfo& own, bool announce) {
  base::Json body = deviceInfoJson(own, true);
  body.set("announce", announce);
  body.set("announcement", announce);
  return body.dump();
}

}  // namespace

// An onlyLocalAddress of 0 means no restriction by address. The mutex is held through all the
// sends, so a caller must not already hold it.
void Discovery::sendAnnouncement(bool onlyReceiving, bool announce, std::uint32_t onlyLocalAddress) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ownInfo_.fingerprint.empty()) return;
  const std::string body = announcementBody(ownInfo_, announce);
  for (const auto& socket : sockets_) {
    if (onlyReceiving && !socket->network.receiving) continue;
    if (onlyLocalAddress != 0 && socket->network.address != onlyLocalAddress) continue;
    sendToGroup(socket->socket.handle(), body);
  }
}

// The body is built when each send runs, not here, so a later announcement carries whatever
// ownInfo_ holds by then.
void Discovery::scheduleAnnouncements(SteadyNanos from, bool onlyReceiving) {
  for (SteadyNanos delay : kAnnouncementDelays)
    schedule(from + delay, [this, onlyReceiving] { sendAnnouncement(onlyReceiving, true, 0); });
}

// The order goes from cheap to costly: the subnet test and the rate count come before any JSON is
// parsed. The sender is remembered before the question of an answer arises, so a device is noted
// even when it wants none or this network is not receiving.
void Discovery::onAnnouncement(MulticastSocket* socket, std::string_view text, std::uint32_t source) {
  const Network& network = socket->network;
  if (!sameSubnet(source, network.address, network.prefixLength)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock covers the count alone, and parsing runs without it.
    if (!announcementRate_.allow(source, steadyNow())) return;
  }
  std::optional<base::Json> body = parseBoundedJson(text, kDeviceInfoTokenLimit);
  if (!body || !body->isObject()) return;
  std::optional<DeviceInfo> info = parseDeviceInfo(*body);
  if (!info) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Our own announcements come back through the multicast loop.
    if (base::equalsNoCase(info->fingerprint, ownInfo_.fingerprint)) return;
  }

  Device device;
  device.info = *info;
  device.address = addressText(source);
  device.ip = source;
  device.ifIndex = network.index;
  device.localAddress = network.address;
  remember(device);

  const base::Json& announce = body->get("announce");
  const base::Json& announcement = body->get("announcement");
  bool wantsAnswer = (announce.isBool() && announce.boolean) || (announcement.isBool() && announcement.boolean);
  if (!wantsAnswer) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The receiving flag is refreshed under the mutex by setNetworks.
    if (!socket->network.receiving) return;
    // A full queue drops the request before take is called, so an answer that is never queued does
    // not use up the announcer's spacing.
    if (stopping_ || answers_.size() >= kAnswerQueueBound) return;
    // The spacing is kept per address, not per fingerprint, so announcing under several
    // fingerprints from one address brings no extra answers.
    if (!answerSpacing_.take(device.address, steadyNow())) return;
    answers_.push_back(AnswerRequest{device});
  }
  answersWaiting_.notify_one();
}

void Discovery::runAnswers() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    answersWaiting_.wait(lock, [this] { return stopping_ || !answers_.empty(); });
    // Requests still queued at the stop are left unanswered.
    if (stopping_) return;
    AnswerRequest answer = std::move(answers_.front());
    answers_.pop_front();
    // The request was moved out of the queue, so it can be worked on unlocked. That is needed:
    // answerAnnouncer takes mutex_ itself, and its network exchange can last seconds, during which
    // onAnnouncement must still be able to queue.
    lock.unlock();
    base::guardedStep("an answer", [&] { answerAnnouncer(answer); });
    lock.lock();
  }
}

void Discovery::answerAnnouncer(const AnswerRequest& answer) {
  const Device& announcer = answer.announcer;
  Target target = targetOf(announcer, announcer.localAddress, announcer.ifIndex);
  std::string body;
  {
    // The body is copied out under the lock, so the request below waits on the network without
    // holding it.
    std::lock_guard<std::mutex> lock(mutex_);
    body = deviceInfoJson(ownInfo_, true).dump();
  }
  Response response = request(&credentials_, target,
                              {.path = kRegisterPath,
                               .body = body,
                               .answerTimeout = kAnswerTimeout,
                               .group = &answerGroup_,
                               .connectTimeout = kAnswerConnect,
                               .answerLimit = kAnswerBodyLimit});
  if (response.status == 200) {
    Device device = announcer;
    // Over plain http there is no certificate to check, so a successful registration leaves the
    // device unproven.
    device.verified = target.https;  // the client held the certificate to the announced fingerprint
    remember(std::move(device));
    return;
  }
  // Reached for every status other than 200. The multicast goes out only on the network where the
  // announcer was heard, with the announce flag off.
  sendAnnouncement(false, false, announcer.localAddress);
}

}  // namespace localsend
