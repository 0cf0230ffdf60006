// The engine's four events as the launcher sees them: a log line, the view state the
// rows are built from, a refresh, and (for most) a notification. They arrive on engine
// threads; the state lock is held only for the update, never while sending.
#include <algorithm>

#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/receive/receiver_records.h"
#include "plugin/localsend_plugin.h"
#include "plugin/views/kept_texts.h"
#include "plugin/views/notifications.h"
#include "plugin/views/wording.h"
#include "base/log.h"
#include "base/text.h"

namespace localsend {
namespace {

// Requests whose notification was shown, remembered so that their end is told too.
constexpr std::size_t kNotifiedRequestsKept = 8;

}  // namespace

void LocalSendPlugin::onIncomingRequest(const IncomingRequest& request) {
  base::logInfo("asked: " + std::to_string(request.files.size()) + " file(s), " + std::to_string(request.totalSize) +
                " bytes" + (request.verified ? "" : ", sender unverified"));
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  // A sender may give up at once; a request that no longer waits is not worth a look.
  std::optional<IncomingRequest> waiting = receiver_ ? receiver_->pendingRequest() : std::nullopt;
  if (!waiting || waiting->id != request.id) {
    base::logInfo("asked: no notification (no longer waiting)");
    return;
  }
  bool allowed = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    allowed = view_.requestNotifications.allow(request.address, steadyNow());
    if (allowed) {
      view_.notifiedRequests.push_back(request.id);
      while (view_.notifiedRequests.size() > kNotifiedRequestsKept) view_.notifiedRequests.pop_front();
    }
  }
  if (!allowed) {
    base::logInfo("asked: no notification (too many lately)");
    return;
  }
  if (std::optional<Toast> toast = incomingRequestToast(Wording(locale), request, keyword)) {
    notify(toast->title, toast->text, toast->click);
  }
}

void LocalSendPlugin::onTextMessage(const TextMessage& text) {
  base::logInfo("text message: " + std::to_string(base::toWide(text.text).size()) + " characters");
  const SteadyNanos now = steadyNow();
  bool allowed = false;
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    keepText(&view_.texts, ReceivedText{text.id, text.sender.alias, text.text, now, text.address,
                                        text.sender.fingerprint, text.verified});
    allowed = view_.textNotifications.allow(now);
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  if (!allowed) {
    base::logInfo("text message: no notification (too many lately)");
    return;
  }
  if (std::optional<Toast> toast = textMessageToast(Wording(locale), text, keyword)) {
    notify(toast->title, toast->text, toast->click);
  }
}

void LocalSendPlugin::onReceiveOutcome(const ReceiveOutcome& outcome) {
  base::logInfo("receive ended: kind " + std::to_string(static_cast<int>(outcome.kind)) + ", " +
                std::to_string(outcome.files.size()) + " saved, " + std::to_string(outcome.missing) + " not");
  using Kind = ReceiveOutcome::Kind;
  // Ends that a device nearby can cause without the person taking anything: a request
  // it gave up, one nobody answered, a refusal for space or folder.
  const bool nothingCame = outcome.files.empty() && outcome.bytes == 0;
  const bool requestEnd = (outcome.kind == Kind::cancelledThere || outcome.kind == Kind::unanswered) && nothingCame;
  const bool refusal = outcome.kind == Kind::noSpace || outcome.kind == Kind::noFolder;
  const char* silence = nullptr;
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (!outcome.files.empty()) {
      view_.lastReceived = LastReceived{outcome.files.size(), outcome.sender.alias, outcome.folder, steadyNow()};
    }
    const std::deque<std::uint64_t>& notified = view_.notifiedRequests;
    if (requestEnd && std::find(notified.begin(), notified.end(), outcome.id) == notified.end()) {
      silence = "its request was not shown";
    } else if ((requestEnd || refusal) && !view_.requestNotifications.allow(outcome.address, steadyNow())) {
      silence = "too many lately";
    }
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  if (silence != nullptr) {
    base::logInfo(std::string("receive ended: no notification (") + silence + ")");
    return;
  }
  if (std::optional<Toast> toast = receiveOutcomeToast(Wording(locale), outcome, keyword, defaultReceiveFolder())) {
    notify(toast->title, toast->text, toast->click);
  }
}

void LocalSendPlugin::onSendOutcome(const SendOutcome& outcome, std::uint64_t chosenSerial) {
  base::logInfo("send ended: kind " + std::to_string(static_cast<int>(outcome.kind)) + ", " +
                std::to_string(outcome.files) + " file(s)" + (outcome.error.empty() ? "" : " (" + outcome.error + ")"));
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.lastSendOutcome = outcome;
    view_.lastSendOutcomeAt = steadyNow();
    // Files that went are not offered again; after a refusal they stay for a second try.
    if (outcome.kind == SendOutcome::Kind::sent && chosenSerial != 0 && chosenSerial == view_.chosen.serial) {
      view_.chosen = ChosenFiles{{}, 0, view_.chosen.serial};
    }
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  if (std::optional<Toast> toast = sendOutcomeToast(Wording(locale), outcome, keyword)) {
    notify(toast->title, toast->text, toast->click);
  }
}

}  // namespace localsend
