// The launcher's actions on the plug-in's rows: each one checks that what the row
// showed still holds, drives the engine, and answers with effects. A state that
// changed since the rows were drawn answers with a message and fresh rows, so the
// user sees what is true now and presses again.
#include <chrono>
#include <thread>

#include "engine/discovery/discovery.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/send/send_job.h"
#include "plugin/localsend_plugin.h"
#include "plugin/views/action_ids.h"
#include "plugin/views/receive_rows.h"
#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr std::size_t kMostChosenFiles = 1000;
// With the pause below, a cancelled send is waited for at most 40 times 25 ms, one second.
constexpr int kCancelPolls = 40;
constexpr auto kCancelPoll = std::chrono::milliseconds(25);

// For answers where the drawn rows still hold: unlike refreshAnswer it sends no new rows, so the
// user can press the same row again.
std::vector<base::Json> notifyAndKeep(std::string message) {
  return {rendalo::notifyEffect(std::move(message)), rendalo::keepEffect()};
}

// A number member of the row's data, 0 when it is missing or not a number.
std::uint64_t idIn(const base::Json& data, const std::string& key) {
  const base::Json& value = data.get(key);
  // The sign is tested before the cast, so that -1 in a row's data gives 0 and not some huge id.
  return value.isNumber() && value.number > 0 ? static_cast<std::uint64_t>(value.number) : 0;
}

}  // namespace

// What every handler is given: the action as the launcher sent it, the texts of the
// current language, the plug-in's keyword, and the row's data and the typed text.
struct LocalSendPlugin::ActionCall {
  // These are references, two of them to locals of action(), so a call must not be kept beyond the
  // handler it is given to.
  const rendalo::Action& action;
  const Wording& words;
  const std::string& keyword;
  const base::Json& data;
  const std::string& text;
};

// The rows are built here, at the moment of the call, so a handler must finish changing the state
// first. The caller's effects come before the new rows, and the keep effect comes last.
std::vector<base::Json> LocalSendPlugin::refreshAnswer(std::vector<base::Json> effects, const std::string& typedText) {
  effects.push_back(rendalo::replaceEffect(queryRows(typedText)));
  effects.push_back(rendalo::keepEffect());
  return effects;
}

// Finds the handler for the row's id in one table and runs it. The engine check stands between the
// two kinds of handler: the ones that can do without the engine run before it, the others only
// after it has passed.
std::vector<base::Json> LocalSendPlugin::action(const rendalo::Action& action) {
  using Handler = std::vector<base::Json> (LocalSendPlugin::*)(const ActionCall&);
  struct Entry {
    std::string_view id;
    Handler handler;
    bool needsEngine;  // false: answered even when the engine did not start
  };
  // Every action a row can name, and what answers it; any other id is only kept.
  static constexpr Entry kActions[] = {
      {action_id::kFiles, &LocalSendPlugin::filesAction, false},
      {action_id::kSettings, &LocalSendPlugin::settingsAction, false},
      {action_id::kAccept, &LocalSendPlugin::acceptAction, true},
      {action_id::kDecline, &LocalSendPlugin::declineAction, true},
      {action_id::kBackground, &LocalSendPlugin::backgroundAction, true},
      {action_id::kCancelReceive, &LocalSendPlugin::cancelReceiveAction, true},
      {action_id::kCancelSend, &LocalSendPlugin::cancelSendAction, true},
      {action_id::kPin, &LocalSendPlugin::pinAction, true},
      {action_id::kSend, &LocalSendPlugin::sendAction, true},
      {action_id::kSendClipText, &LocalSendPlugin::sendClipTextAction, true},
      {action_id::kResend, &LocalSendPlugin::resendAction, true},
      {action_id::kDismissSent, &LocalSendPlugin::dismissSentAction, true},
      {action_id::kRecheck, &LocalSendPlugin::recheckAction, true},
      {action_id::kAllowNetwork, &LocalSendPlugin::allowNetworkAction, true},
      {action_id::kForgetNetwork, &LocalSendPlugin::forgetNetworkAction, true},
      {action_id::kCopyText, &LocalSendPlugin::copyTextAction, true},
      {action_id::kOpenFolder, &LocalSendPlugin::openFolderAction, true},
      {action_id::kSearch, &LocalSendPlugin::searchAction, true},
      {action_id::kClearFiles, &LocalSendPlugin::clearFilesAction, true},
  };
  const Wording words(currentLocale());
  std::string keyword;
  {
    // The keyword is copied so that the lock is free again before a handler runs; many handlers
    // take the same lock, and a std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> hold(stateLock_);
    keyword = view_.keyword;
  }
  // Files handed over from the launcher's results come as a trigger, whatever the id.
  const std::string_view id =
      action.trigger == action_id::kFiles ? std::string_view(action_id::kFiles) : std::string_view(action.action);
  const Entry* entry = nullptr;
  for (const Entry& candidate : kActions) {
    if (candidate.id == id) entry = &candidate;
  }
  const ActionCall call{action, words, keyword, action.item.get("data"), action.text};
  if (entry != nullptr && !entry->needsEngine) return (this->*entry->handler)(call);
  // This comes before the test for an unknown id, so without an engine even an unknown id is
  // answered with the start error. The handlers past this point use the receiver, discovery and
  // send jobs without checking for them.
  if (!engineStarted()) {
    return notifyAndKeep(words.pick("局域网传输没能启动：", "LAN transfer could not start: ") + startError_);
  }
  if (entry == nullptr) return {rendalo::keepEffect()};
  return (this->*entry->handler)(call);
}

// Keeps the files handed over as the choice to send and puts the keyword in the query, so the next
// step is to pick a device. Nothing is sent here; sendFromRow takes the paths up later through
// payload().
std::vector<base::Json> LocalSendPlugin::filesAction(const ActionCall& call) {
  std::vector<std::u16string> paths;
  for (const std::string& file : call.action.files) {
    // Empty names do not count towards the cap. Past 1000 kept paths the rest are dropped without
    // a message.
    if (paths.size() >= kMostChosenFiles) break;
    if (!file.empty()) paths.push_back(base::toWide(file));
  }
  // Returns before the state is touched, so an empty hand-over leaves an earlier choice in place.
  if (paths.empty()) return notifyAndKeep(call.words.pick("没有可发送的文件", "Nothing to send"));
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.chosen.paths = std::move(paths);
    view_.chosen.chosenAt = steadyNow();
    // A new number for each choice lets a send say which choice it took; it travels through
    // payload() into startSend and is kept with the last send for a resend.
    ++view_.chosen.serial;
  }
  return {rendalo::setQueryEffect(call.keyword + " "), rendalo::keepEffect()};
}

// Needs no engine, so the settings can still be reached when the engine failed to start.
std::vector<base::Json> LocalSendPlugin::settingsAction(const ActionCall&) {
  return {rendalo::openUrlEffect("rendalo:settings")};
}

std::vector<base::Json> LocalSendPlugin::acceptAction(const ActionCall& call) { return answerRequest(call, true); }

std::vector<base::Json> LocalSendPlugin::declineAction(const ActionCall& call) { return answerRequest(call, false); }

// Both answers share one path, and the request is named by the id the row carried. When the
// receiver no longer knows it as waiting, the user is told so; an accepted one gets no message,
// only the fresh rows.
std::vector<base::Json> LocalSendPlugin::answerRequest(const ActionCall& call, bool accept) {
  if (!receiver_->answer(idIn(call.data, "request"), accept)) {
    return refreshAnswer(
        {rendalo::notifyEffect(call.words.pick("这个请求已经过期了", "That request is no longer waiting"))}, call.text);
  }
  if (accept) return refreshAnswer({}, call.text);
  return refreshAnswer({rendalo::notifyEffect(call.words.pick("已拒绝", "Declined"))}, call.text);
}

// Hides the launcher and leaves the engine alone: nothing is paused or cancelled.
std::vector<base::Json> LocalSendPlugin::backgroundAction(const ActionCall&) { return {rendalo::hideEffect()}; }

std::vector<base::Json> LocalSendPlugin::cancelReceiveAction(const ActionCall& call) {
  // Only the receive the row showed: by the time Enter comes it may have ended, and
  // another may have begun.
  if (!receiver_->cancelReceive(idIn(call.data, "session"))) return refreshAnswer({}, call.text);
  return refreshAnswer({rendalo::notifyEffect(
                           call.words.pick("已取消接收，没收完的文件已删除", "Cancelled; partial files were deleted"))},
                       call.text);
}

// Asks the job to stop and then waits a short while for it, so that the rows drawn next can
// already show the send as ended.
std::vector<base::Json> LocalSendPlugin::cancelSendAction(const ActionCall& call) {
  std::shared_ptr<SendJob> job = runningSendJob();
  if (!job) return refreshAnswer({}, call.text);
  job->cancel();
  // Ends as soon as the job reports no progress, the same sign runningSendJob takes for a finished
  // job. The shared pointer keeps the job alive during the wait even if the plug-in puts another
  // in its place, and the lock is not held while sleeping.
  for (int poll = 0; poll < kCancelPolls && job->progress(); ++poll) std::this_thread::sleep_for(kCancelPoll);
  return refreshAnswer({rendalo::notifyEffect(call.words.pick("已取消发送", "Cancelled"))}, call.text);
}

// Takes the typed text as the PIN for the send that is running. If the send has ended meanwhile,
// the PIN goes nowhere and the rows are refreshed.
std::vector<base::Json> LocalSendPlugin::pinAction(const ActionCall& call) {
  std::shared_ptr<SendJob> job = runningSendJob();
  if (!job) return refreshAnswer({}, call.text);
  // Spaces around the PIN are dropped, so a text of spaces alone counts as no PIN and the user is
  // asked to type one.
  const std::string pin = base::trimSpace(call.text);
  if (pin.empty()) {
    return notifyAndKeep(
        call.words.pick("先在「" + call.keyword + "」后面输入密码", "Type the PIN after " + call.keyword + " first"));
  }
  job->providePin(pin);
  // Clears the PIN out of the query, where it would otherwise stay as typed text.
  return {rendalo::setQueryEffect(call.keyword + " "), rendalo::keepEffect()};
}

std::vector<base::Json> LocalSendPlugin::dismissSentAction(const ActionCall& call) {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Only the shown outcome goes; lastSend stays, so resendAction still has what it needs.
    view_.lastSendOutcome.reset();
  }
  return refreshAnswer({}, call.text);
}

// Asks for a new look at the network, builds the receive rows again and compares the first with
// the row that was pressed.
std::vector<base::Json> LocalSendPlugin::recheckAction(const ActionCall& call) {
  requestHouseRound();
  bool problem = false;
  const std::u16string defaultFolder = defaultReceiveFolder();
  const ReceiveStatus status = receiveStatus(defaultFolder);
  std::vector<rendalo::Item> rows =
      receiveRows(call.words, status, folderReachable(status.receiveFolder), defaultFolder, &problem);
  // The same id in front means the same trouble is still there. The message says so, because the
  // fresh rows would look just like the old ones and the key press would seem to have done
  // nothing.
  if (problem && !rows.empty() && rows.front().id == call.action.item.get("id").str()) {
    return refreshAnswer({rendalo::notifyEffect(call.words.pick("看了一下，还是这样", "Looked again: no change"))},
                         call.text);
  }
  return refreshAnswer({}, call.text);
}

// Works on the network id stored in the row, not on whichever network is current when the key is
// pressed. An empty id changes nothing and only refreshes the rows.
std::vector<base::Json> LocalSendPlugin::allowNetworkAction(const ActionCall& call) {
  const std::string network = call.data.get("network").str();
  if (network.empty()) return refreshAnswer({}, call.text);
  // Must be called without stateLock_ held, since allowNetwork locks it itself. The callback runs
  // after the list was changed and saved, so the pass it asks for finds the new entry.
  allowNetwork(allowedNetworks_, stateLock_, dataFolder_, network, call.data.get("name").str(),
               [this] { requestNetworkPass(); });
  return refreshAnswer(
      {rendalo::notifyEffect(call.words.pick("这个网络上可以接收了，换到别的公用网络还会再问",
                                             "Receiving on this network now; other public networks still ask"))},
      call.text);
}

std::vector<base::Json> LocalSendPlugin::forgetNetworkAction(const ActionCall& call) {
  const std::string network = call.data.get("network").str();
  if (network.empty()) return refreshAnswer({}, call.text);
  // The same order as for allowing: the entry is gone from the list before the network pass is
  // asked for.
  forgetNetwork(allowedNetworks_, stateLock_, dataFolder_, network, [this] { requestNetworkPass(); });
  return refreshAnswer(
      {rendalo::notifyEffect(call.words.pick("这个网络上不再接收", "Not receiving on this network any more"))},
      call.text);
}

std::vector<base::Json> LocalSendPlugin::copyTextAction(const ActionCall& call) {
  const std::uint64_t textId = idIn(call.data, "text");
  // A copy, not a pointer into view_.texts, because the list may change once the lock is released.
  // It stays empty when the text is no longer kept, and then only the rows are refreshed.
  std::optional<std::string> found;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    for (const ReceivedText& kept : view_.texts) {
      if (kept.id == textId) found = kept.text;
    }
  }
  if (!found) return refreshAnswer({}, call.text);
  // A pasted ESC could end a terminal's bracketed paste and run what follows.
  bool leftOut = false;
  std::string copied = base::copiedText(*found, &leftOut);
  return {rendalo::copyEffect(std::move(copied)),
          rendalo::notifyEffect(
              leftOut ? call.words.pick("已复制（去掉了控制字符）", "Copied (control characters left out)")
                      : call.words.pick("已复制", "Copied")),
          rendalo::hideEffect()};
}

// Opens the folder of the last receive while that is still recent. The age is checked again here
// because the row may have stood on the screen past that time.
std::vector<base::Json> LocalSendPlugin::openFolderAction(const ActionCall& call) {
  std::optional<std::u16string> folder;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // At exactly kLastReceivedLife the receive already counts as too old.
    if (view_.lastReceived && steadyNow() - view_.lastReceived->at < kLastReceivedLife) {
      folder = view_.lastReceived->folder;
    }
  }
  if (!folder) return refreshAnswer({}, call.text);
  return {rendalo::openPathEffect(base::toUtf8(*folder)), rendalo::hideEffect()};
}

std::vector<base::Json> LocalSendPlugin::searchAction(const ActionCall& call) {
  // The search is started before the time is noted and outside the lock, so other users of the
  // state do not wait for it.
  discovery_->search();
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.lastSearchAt = steadyNow();
  }
  return refreshAnswer({}, call.text);
}

std::vector<base::Json> LocalSendPlugin::clearFilesAction(const ActionCall& call) {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Only the paths go; the serial keeps its value, so the next choice still gets a different
    // number.
    view_.chosen.paths.clear();
  }
  return refreshAnswer({}, call.text);
}

// Gives the job only while it reports progress; a finished one counts as none. Takes stateLock_,
// so a caller must not hold it, and returns a shared pointer so the job outlives the lock.
std::shared_ptr<SendJob> LocalSendPlugin::runningSendJob() {
  std::lock_guard<std::mutex> hold(stateLock_);
  if (sendJob_ && sendJob_->progress()) return sendJob_;
  return nullptr;
}

// The device a row or the last send named, and how to reach it now; none with the
// answer to give when it is gone or off this machine's networks.
std::optional<std::pair<Device, Target>> LocalSendPlugin::reachableDevice(const std::string& fingerprint,
                                                                          const Wording& words,
                                                                          const std::string& typedText,
                                                                          std::vector<base::Json>* answer) {
  std::optional<Device> device = discovery_->find(fingerprint);
  if (!device) {
    *answer = refreshAnswer(
        {rendalo::notifyEffect(words.pick("这个设备不见了，再找一次试试", "That device is gone; look again"))},
        typedText);
    return std::nullopt;
  }
  // Being known is not enough: a device found earlier may have no address on the networks this
  // machine is on now. Each failure fills answer, which is left alone on success.
  std::optional<Target> target = discovery_->targetFor(*device);
  if (!target) {
    *answer = refreshAnswer({rendalo::notifyEffect(words.pick("这个设备已经不在同一个网络上了",
                                                              "That device is not on this network any more"))},
                            typedText);
    return std::nullopt;
  }
  return std::make_pair(std::move(*device), std::move(*target));
}

std::vector<base::Json> LocalSendPlugin::sendAction(const ActionCall& call) { return sendFromRow(call, false); }

std::vector<base::Json> LocalSendPlugin::sendClipTextAction(const ActionCall& call) { return sendFromRow(call, true); }

// Sends what the row showed, or nothing. The checks run in order: no send under way, device
// reachable, content readable, content unchanged since the row was drawn. The first that fails
// gives the answer, and startSend is reached only when all of them hold.
std::vector<base::Json> LocalSendPlugin::sendFromRow(const ActionCall& call, bool clipText) {
  const Wording& words = call.words;
  const std::string still = words.pick("正在发送，等这次发完再发", "Still sending; wait until it is done");
  if (runningSendJob()) return notifyAndKeep(still);
  std::vector<base::Json> answer;
  std::optional<std::pair<Device, Target>> reached =
      reachableDevice(call.data.get("fp").str(), words, call.text, &answer);
  if (!reached) return answer;
  const std::string notReadYet =
      words.pick("剪贴板还没读出来，稍等再按", "The clipboard is not read yet; press again in a moment");

  Outgoing outgoing;
  // Stays 0 unless the content comes from files chosen in the launcher.
  std::uint64_t chosenSerial = 0;
  // Without a display there is no clipboard to wait for: it counts as empty.
  const bool noClipboard = clipboardSequence() == 0;
  if (clipText) {
    // With a display, no value means the clipboard has not been read yet, which is answered
    // differently from a clipboard without text: the first asks for another press, the second
    // refreshes the rows.
    std::optional<Clip> clip = noClipboard ? std::optional<Clip>(Clip{}) : clipboard_.currentClipboard();
    if (!clip) return notifyAndKeep(notReadYet);
    const std::string signature = clipTextSignature(clip->text);
    if (signature.empty()) {
      return refreshAnswer({rendalo::notifyEffect(words.pick("剪贴板里没有文字", "There is no text on the clipboard"))},
                           call.text);
    }
    // The row carries the signature of the text it showed. If "abc" was shown and "xyz" was copied
    // since, the two differ and the user gets to see the new text before it leaves the machine.
    if (signature != call.data.get("clip").str()) {
      return refreshAnswer(
          {rendalo::notifyEffect(words.pick("剪贴板里的文字刚变了，看一眼再按 Ctrl+Enter",
                                            "The clipboard's text just changed; look, then press Ctrl+Enter"))},
          call.text);
    }
    outgoing.kind = Outgoing::Kind::text;
    outgoing.text = clip->text;
  } else {
    Payload what = payload(call.text, false);
    // Only copied files, or nothing at all, depend on the clipboard; typed text and chosen files
    // are sent without waiting for it.
    if ((what.kind == PayloadKind::copiedFiles || what.kind == PayloadKind::none) && !noClipboard &&
        !clipboard_.clipboardCurrent()) {
      if (!clipboard_.currentClipboard()) return notifyAndKeep(notReadYet);
      // Worked out again because the fresh clipboard can change the result, for example from none
      // to copied files.
      what = payload(call.text, false);
    }
    if (what.kind == PayloadKind::none) {
      return notifyAndKeep(words.pick("先复制要发的文件，或在「" + call.keyword + "」后面打字",
                                      "Copy files, or type after " + call.keyword + ", first"));
    }
    // The same guard as for clipboard text, for whatever Enter would send: typed text, chosen
    // files or copied files.
    if (what.signature != call.data.get("what").str()) {
      return refreshAnswer(
          {rendalo::notifyEffect(words.pick("要发的东西刚变了，看一眼再按 Enter",
                                            "What would be sent just changed; look, then press Enter"))},
          call.text);
    }
    outgoing.kind = what.isText ? Outgoing::Kind::text : Outgoing::Kind::files;
    outgoing.text = what.text;
    outgoing.paths = what.files;
    if (what.kind == PayloadKind::chosenFiles) chosenSerial = what.chosenSerial;
  }
  return startSend(reached->first, reached->second, outgoing, chosenSerial);
}

// Repeats the last send with the content stored then, so the clipboard and the typed text play no
// part and no signature is compared.
std::vector<base::Json> LocalSendPlugin::resendAction(const ActionCall& call) {
  if (runningSendJob()) {
    return notifyAndKeep(call.words.pick("正在发送，等这次发完再发", "Still sending; wait until it is done"));
  }
  std::optional<LastSend> last;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    // Copied whole, so the lock is free before the device is looked up and the send starts.
    last = view_.lastSend;
  }
  if (!last) return refreshAnswer({}, call.text);
  std::vector<base::Json> answer;
  // Only the fingerprint is taken from the last send; the way to reach the device is looked up
  // anew, as its address may have changed.
  std::optional<std::pair<Device, Target>> reached = reachableDevice(last->fingerprint, call.words, call.text, &answer);
  if (!reached) return answer;
  return startSend(reached->first, reached->second, last->outgoing, last->chosenSerial);
}

}  // namespace localsend
