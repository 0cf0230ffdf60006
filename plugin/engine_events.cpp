// The engine's four events as the launcher sees them: a log line, the view state the
// rows are built from, a refresh, and (for most) a notification. They arrive on engine
// threads; the state lock is held only for the update, never while sending.
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver_records.h"
#include "plugin/localsend_plugin.h"
#include "plugin/views/notifications.h"
#include "plugin/views/wording.h"
#include "sdk/log.h"
#include "sdk/text.h"

namespace localsend {

void LocalSendPlugin::onIncomingRequest(const IncomingRequest& request) {
  rendalo::logInfo("asked: " + std::to_string(request.files.size()) + " file(s), " +
                   std::to_string(request.totalSize) + " bytes" + (request.verified ? "" : ", sender unverified"));
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  if (std::optional<Toast> toast = incomingRequestToast(Wording(locale), request, keyword)) {
    notify(toast->title, toast->text, toast->click);
  }
}

void LocalSendPlugin::onTextMessage(const TextMessage& text) {
  rendalo::logInfo("text message: " + std::to_string(rendalo::toWide(text.text).size()) + " characters");
  const SteadyNanos now = steadyNow();
  bool allowed = false;
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.texts.push_back(ReceivedText{text.id, text.sender.alias, text.text, now});
    while (view_.texts.size() > kMostKeptTexts) view_.texts.pop_front();
    allowed = view_.textNotifications.allow(now);
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  if (!allowed) {
    rendalo::logInfo("text message: no notification (too many lately)");
    return;
  }
  if (std::optional<Toast> toast = textMessageToast(Wording(locale), text, keyword)) {
    notify(toast->title, toast->text, toast->click);
  }
}

void LocalSendPlugin::onReceiveOutcome(const ReceiveOutcome& outcome) {
  rendalo::logInfo("receive ended: kind " + std::to_string(static_cast<int>(outcome.kind)) + ", " +
                   std::to_string(outcome.files.size()) + " saved, " + std::to_string(outcome.missing) + " not");
  std::string keyword;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (!outcome.files.empty()) {
      view_.lastReceived = LastReceived{outcome.files.size(), outcome.sender.alias, outcome.folder, steadyNow()};
    }
    keyword = view_.keyword;
    locale = locale_;
  }
  refresh();
  if (std::optional<Toast> toast =
          receiveOutcomeToast(Wording(locale), outcome, keyword, defaultReceiveFolder())) {
    notify(toast->title, toast->text, toast->click);
  }
}

void LocalSendPlugin::onSendOutcome(const SendOutcome& outcome, std::uint64_t chosenSerial) {
  rendalo::logInfo("send ended: kind " + std::to_string(static_cast<int>(outcome.kind)) + ", " +
                   std::to_string(outcome.files) + " file(s)" +
                   (outcome.error.empty() ? "" : " (" + outcome.error + ")"));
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
