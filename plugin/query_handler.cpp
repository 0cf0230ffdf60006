// Answering a query: the keyword kept, a device search when the launcher is opened
// after a pause, and the whole list of rows read from the engine and the view state.
// Slow facts (the clipboard, the count of chosen files, the folder check) come from
// background tasks, so a query waits only briefly for them, or not at all.
#include "engine/discovery/discovery.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/security/hash.h"
#include "engine/send/send_job.h"
#include "plugin/localsend_plugin.h"
#include "plugin/views/query_rows.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr auto kSummaryAge = std::chrono::seconds(5);
constexpr auto kSummaryWait = std::chrono::milliseconds(150);
constexpr std::int64_t kSummaryBudgetMs = 1000;
constexpr auto kFolderCheckAge = std::chrono::seconds(10);
constexpr auto kCopiedFilesWait = std::chrono::milliseconds(300);

}  // namespace

// Each lock below covers only its own few statements: queryRows takes stateLock_ again, and a
// std::mutex must not be locked twice by one thread. The order matters too: the keyword is stored
// before the rows read it.
base::Json LocalSendPlugin::queryResult(const rendalo::Query& query) {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // A query without a keyword leaves the last one in place, so the rows can still name it.
    if (!query.keyword.empty()) view_.keyword = query.keyword;
  }
  startSearchWhenDue();
  {
    // Stamped after startSearchWhenDue, so that the pause since the previous query can still be
    // measured there.
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.lastQueryAt = steadyNow();
  }
  std::vector<rendalo::Item> rows = queryRows(query.text);
  bool receiving = false;
  bool requestWaiting = false;
  bool sending = false;
  // Without a receiver all three flags stay false, and rerunSeconds answers 5.
  if (receiver_) {
    receiving = receiver_->progress().has_value();
    requestWaiting = receiver_->pendingRequest().has_value();
    std::lock_guard<std::mutex> hold(stateLock_);
    sending = sendJob_ && sendJob_->progress().has_value();
  }
  return base::Json::makeObject(
      {{"items", rendalo::itemsToJson(rows)}, {"rerun", rerunSeconds(receiving, sending, requestWaiting)}});
}

std::vector<rendalo::Item> LocalSendPlugin::queryRows(const std::string& typedText) {
  QueryInputs inputs;
  inputs.now = steadyNow();
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    inputs.locale = locale_;
    inputs.keyword = view_.keyword;
  }
  // The code below dereferences receiver_ and discovery_ without a check, so it must run only once
  // the engine has started.
  if (!engineStarted()) {
    // Before "initialize" there is nothing to show; after a failed start, why.
    if (startError_.empty()) return {};
    inputs.startError = startError_;
    return localsend::queryRows(inputs);
  }

  inputs.pendingRequest = receiver_->pendingRequest();
  inputs.receiveProgress = receiver_->progress();
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    if (sendJob_) inputs.sendProgress = sendJob_->progress();
    // New texts join at the back, so the loop can stop at the first one still young enough; a text
    // aged exactly kTextLife goes.
    while (!view_.texts.empty() && inputs.now - view_.texts.front().receivedAt >= kTextLife) {
      view_.texts.pop_front();
    }
    inputs.texts = view_.texts;
    inputs.lastReceived = view_.lastReceived;
    inputs.lastSendOutcome = view_.lastSendOutcome;
    inputs.lastSendOutcomeAt = view_.lastSendOutcomeAt;
    if (view_.lastSend) inputs.lastSendStartedAt = view_.lastSend->startedAt;
  }

  // While the send waits for a PIN, what is typed is the PIN: nothing is to be sent.
  const bool pinWait = inputs.sendProgress && inputs.sendProgress->phase == SendPhase::waitingForPin;
  if (!pinWait) inputs.payload = payload(typedText, true);
  inputs.devices = discovery_->devices();
  inputs.knownDevices = knownDevices();
  inputs.searching = discovery_->isSearching();
  // Clipboard text is wanted only when nothing else is to be sent; the zero wait keeps the query
  // from pausing for it.
  if (!pinWait && inputs.payload.kind == PayloadKind::none) {
    inputs.clipTextSignature = clipTextSignature(clipboard_.clipboard(std::chrono::milliseconds(0)).text);
  }
  inputs.defaultFolder = defaultReceiveFolder();
  inputs.receiveStatus = receiveStatus(inputs.defaultFolder);
  inputs.targetFolder = inputs.receiveStatus.receiveFolder;
  inputs.folderReachable = folderReachable(inputs.receiveStatus.receiveFolder);
  // The qualifier picks the free function; a plain queryRows would find this member instead.
  return localsend::queryRows(inputs);
}

Payload LocalSendPlugin::payload(const std::string& typedText, bool withTexts) {
  std::vector<std::u16string> chosen;
  std::uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Expiry is checked on use. The comparison is strict, so files aged exactly kChosenFilesLife
    // still count, and clearing the paths leaves the serial as it was.
    if (!view_.chosen.paths.empty() && steadyNow() - view_.chosen.chosenAt > kChosenFilesLife) {
      view_.chosen.paths.clear();
    }
    // Copies let the clipboard wait of up to 300 ms run without the lock.
    chosen = view_.chosen.paths;
    serial = view_.chosen.serial;
  }
  Payload made = payloadOf(typedText, chosen, serial, [this] { return clipboard_.clipboard(kCopiedFilesWait).files; });
  if (!withTexts || made.kind == PayloadKind::none) return made;
  std::string locale;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    locale = locale_;
  }
  std::optional<Summary> summary;
  if (!made.isText) summary = summaryOf(made.files);
  wordPayload(Wording(locale), made, summary);
  return made;
}

std::optional<Summary> LocalSendPlugin::summaryOf(const std::vector<std::u16string>& paths) {
  std::string joined;
  // The paths in their order form the key: a and b give "a|b|", while b and a give "b|a|" and so a
  // different hash.
  for (const std::u16string& path : paths) joined += base::toUtf8(path) + "|";
  // The task holds its own copy of paths, since it may still run after this call has stopped
  // waiting.
  return summaries_.get(
      sha256Hex(joined), [paths] { return std::optional<Summary>(summarize(paths, kSummaryBudgetMs)); }, kSummaryAge,
      kSummaryWait);
}

std::optional<bool> LocalSendPlugin::folderReachable(const std::u16string& folder) {
  // With a zero wait the answer can be empty, which the rows take as a folder not checked yet.
  return receiveCheck_.get(
      base::toUtf8(folder), [folder] { return std::optional<bool>(folderUsable(folder)); }, kFolderCheckAge,
      std::chrono::milliseconds(0));
}

}  // namespace localsend
