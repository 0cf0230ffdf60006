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
#include "plugin/views/receive_rows.h"
#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr std::size_t kMostChosenFiles = 1000;
constexpr int kCancelPolls = 40;
constexpr auto kCancelPoll = std::chrono::milliseconds(25);

std::vector<base::Json> notifyAndKeep(std::string message) {
  return {rendalo::notifyEffect(std::move(message)), rendalo::keepEffect()};
}

// A number member of the row's data, 0 when it is missing or not a number.
std::uint64_t idIn(const base::Json& data, const std::string& key) {
  const base::Json& value = data.get(key);
  return value.isNumber() && value.number > 0 ? static_cast<std::uint64_t>(value.number) : 0;
}

}  // namespace

std::vector<base::Json> LocalSendPlugin::refreshAnswer(std::vector<base::Json> effects, const std::string& typedText) {
  effects.push_back(rendalo::replaceEffect(queryRows(typedText)));
  effects.push_back(rendalo::keepEffect());
  return effects;
}

std::vector<base::Json> LocalSendPlugin::action(const rendalo::Action& action) {
  const Wording words(currentLocale());
  std::string keyword;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    keyword = view_.keyword;
  }
  const std::string& id = action.action;
  if (action.trigger == "files" || id == "files") return chooseFiles(action.files, words, keyword);
  if (id == "settings") return {rendalo::openUrlEffect("rendalo:settings")};
  if (!engineStarted()) {
    return notifyAndKeep(words.pick("局域网传输没能启动：", "LAN transfer could not start: ") + startError_);
  }
  const base::Json& data = action.item.get("data");
  const std::string& text = action.text;

  if (id == "accept" || id == "decline") {
    const bool accept = id == "accept";
    if (!receiver_->answer(idIn(data, "request"), accept)) {
      return refreshAnswer(
          {rendalo::notifyEffect(words.pick("这个请求已经过期了", "That request is no longer waiting"))}, text);
    }
    if (accept) return refreshAnswer({}, text);
    return refreshAnswer({rendalo::notifyEffect(words.pick("已拒绝", "Declined"))}, text);
  }
  if (id == "background") return {rendalo::hideEffect()};
  if (id == "cancelReceive") {
    // Only the receive the row showed: by the time Enter comes it may have ended, and
    // another may have begun.
    if (!receiver_->cancelReceive(idIn(data, "session"))) return refreshAnswer({}, text);
    return refreshAnswer(
        {rendalo::notifyEffect(words.pick("已取消接收，没收完的文件已删除", "Cancelled; partial files were deleted"))},
        text);
  }
  if (id == "cancelSend" || id == "pin") return sendJobAction(action, words, keyword);
  if (id == "send" || id == "sendClipText") return sendAction(action, words, keyword);
  if (id == "resend") return resendAction(action, words);
  if (id == "dismissSent") {
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      view_.lastSendOutcome.reset();
    }
    return refreshAnswer({}, text);
  }
  if (id == "recheck") {
    requestHouseRound();
    bool problem = false;
    const std::u16string defaultFolder = defaultReceiveFolder();
    const ReceiveStatus status = receiveStatus(defaultFolder);
    std::vector<rendalo::Item> rows =
        receiveRows(words, status, folderReachable(status.receiveFolder), defaultFolder, &problem);
    if (problem && !rows.empty() && rows.front().id == action.item.get("id").str()) {
      return refreshAnswer({rendalo::notifyEffect(words.pick("看了一下，还是这样", "Looked again: no change"))}, text);
    }
    return refreshAnswer({}, text);
  }
  if (id == "allowNetwork" || id == "forgetNetwork") {
    const std::string network = data.get("network").str();
    if (network.empty()) return refreshAnswer({}, text);
    auto pass = [this] { requestNetworkPass(); };
    if (id == "allowNetwork") {
      allowNetwork(allowedNetworks_, stateLock_, dataFolder_, network, data.get("name").str(), pass);
      return refreshAnswer(
          {rendalo::notifyEffect(words.pick("这个网络上可以接收了，换到别的公用网络还会再问",
                                            "Receiving on this network now; other public networks still ask"))},
          text);
    }
    forgetNetwork(allowedNetworks_, stateLock_, dataFolder_, network, pass);
    return refreshAnswer(
        {rendalo::notifyEffect(words.pick("这个网络上不再接收", "Not receiving on this network any more"))}, text);
  }
  if (id == "copyText") {
    const std::uint64_t textId = idIn(data, "text");
    std::optional<std::string> found;
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      for (const ReceivedText& kept : view_.texts) {
        if (kept.id == textId) found = kept.text;
      }
    }
    if (!found) return refreshAnswer({}, text);
    // A pasted ESC could end a terminal's bracketed paste and run what follows.
    bool leftOut = false;
    std::string copied = base::copiedText(*found, &leftOut);
    return {
        rendalo::copyEffect(std::move(copied)),
        rendalo::notifyEffect(leftOut ? words.pick("已复制（去掉了控制字符）", "Copied (control characters left out)")
                                      : words.pick("已复制", "Copied")),
        rendalo::hideEffect()};
  }
  if (id == "openFolder") {
    std::optional<std::u16string> folder;
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      if (view_.lastReceived && steadyNow() - view_.lastReceived->at < kLastReceivedLife) {
        folder = view_.lastReceived->folder;
      }
    }
    if (!folder) return refreshAnswer({}, text);
    return {rendalo::openPathEffect(base::toUtf8(*folder)), rendalo::hideEffect()};
  }
  if (id == "search") {
    discovery_->search();
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      view_.lastSearchAt = steadyNow();
    }
    return refreshAnswer({}, text);
  }
  if (id == "clearFiles") {
    {
      std::lock_guard<std::mutex> hold(stateLock_);
      view_.chosen.paths.clear();
    }
    return refreshAnswer({}, text);
  }
  return {rendalo::keepEffect()};
}

std::vector<base::Json> LocalSendPlugin::chooseFiles(const std::vector<std::string>& files, const Wording& words,
                                                     const std::string& keyword) {
  std::vector<std::u16string> paths;
  for (const std::string& file : files) {
    if (paths.size() >= kMostChosenFiles) break;
    if (!file.empty()) paths.push_back(base::toWide(file));
  }
  if (paths.empty()) return notifyAndKeep(words.pick("没有可发送的文件", "Nothing to send"));
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    view_.chosen.paths = std::move(paths);
    view_.chosen.chosenAt = steadyNow();
    ++view_.chosen.serial;
  }
  return {rendalo::setQueryEffect(keyword + " "), rendalo::keepEffect()};
}

std::vector<base::Json> LocalSendPlugin::sendJobAction(const rendalo::Action& action, const Wording& words,
                                                       const std::string& keyword) {
  std::shared_ptr<SendJob> job = runningSendJob();
  if (!job) return refreshAnswer({}, action.text);
  if (action.action == "cancelSend") {
    job->cancel();
    for (int poll = 0; poll < kCancelPolls && job->progress(); ++poll) std::this_thread::sleep_for(kCancelPoll);
    return refreshAnswer({rendalo::notifyEffect(words.pick("已取消发送", "Cancelled"))}, action.text);
  }
  const std::string pin = base::trimSpace(action.text);
  if (pin.empty()) {
    return notifyAndKeep(words.pick("先在「" + keyword + "」后面输入密码", "Type the PIN after " + keyword + " first"));
  }
  job->providePin(pin);
  return {rendalo::setQueryEffect(keyword + " "), rendalo::keepEffect()};
}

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
  std::optional<Target> target = discovery_->targetFor(*device);
  if (!target) {
    *answer = refreshAnswer({rendalo::notifyEffect(words.pick("这个设备已经不在同一个网络上了",
                                                              "That device is not on this network any more"))},
                            typedText);
    return std::nullopt;
  }
  return std::make_pair(std::move(*device), std::move(*target));
}

std::vector<base::Json> LocalSendPlugin::sendAction(const rendalo::Action& action, const Wording& words,
                                                    const std::string& keyword) {
  const std::string still = words.pick("正在发送，等这次发完再发", "Still sending; wait until it is done");
  if (runningSendJob()) return notifyAndKeep(still);
  const base::Json& data = action.item.get("data");
  std::vector<base::Json> answer;
  std::optional<std::pair<Device, Target>> reached = reachableDevice(data.get("fp").str(), words, action.text, &answer);
  if (!reached) return answer;
  const std::string notReadYet =
      words.pick("剪贴板还没读出来，稍等再按", "The clipboard is not read yet; press again in a moment");

  Outgoing outgoing;
  std::uint64_t chosenSerial = 0;
  // Without a display there is no clipboard to wait for: it counts as empty.
  const bool noClipboard = clipboardSequence() == 0;
  if (action.action == "sendClipText") {
    std::optional<Clip> clip = noClipboard ? std::optional<Clip>(Clip{}) : clipboard_.currentClipboard();
    if (!clip) return notifyAndKeep(notReadYet);
    const std::string signature = clipTextSignature(clip->text);
    if (signature.empty()) {
      return refreshAnswer({rendalo::notifyEffect(words.pick("剪贴板里没有文字", "There is no text on the clipboard"))},
                           action.text);
    }
    if (signature != data.get("clip").str()) {
      return refreshAnswer(
          {rendalo::notifyEffect(words.pick("剪贴板里的文字刚变了，看一眼再按 Ctrl+Enter",
                                            "The clipboard's text just changed; look, then press Ctrl+Enter"))},
          action.text);
    }
    outgoing.kind = Outgoing::Kind::text;
    outgoing.text = clip->text;
  } else {
    Payload what = payload(action.text, false);
    if ((what.kind == PayloadKind::copiedFiles || what.kind == PayloadKind::none) && !noClipboard &&
        !clipboard_.clipboardCurrent()) {
      if (!clipboard_.currentClipboard()) return notifyAndKeep(notReadYet);
      what = payload(action.text, false);
    }
    if (what.kind == PayloadKind::none) {
      return notifyAndKeep(words.pick("先复制要发的文件，或在「" + keyword + "」后面打字",
                                      "Copy files, or type after " + keyword + ", first"));
    }
    if (what.signature != data.get("what").str()) {
      return refreshAnswer(
          {rendalo::notifyEffect(words.pick("要发的东西刚变了，看一眼再按 Enter",
                                            "What would be sent just changed; look, then press Enter"))},
          action.text);
    }
    outgoing.kind = what.isText ? Outgoing::Kind::text : Outgoing::Kind::files;
    outgoing.text = what.text;
    outgoing.paths = what.files;
    if (what.kind == PayloadKind::chosenFiles) chosenSerial = what.chosenSerial;
  }
  return startSend(reached->first, reached->second, outgoing, chosenSerial);
}

std::vector<base::Json> LocalSendPlugin::resendAction(const rendalo::Action& action, const Wording& words) {
  if (runningSendJob())
    return notifyAndKeep(words.pick("正在发送，等这次发完再发", "Still sending; wait until it is done"));
  std::optional<LastSend> last;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    last = view_.lastSend;
  }
  if (!last) return refreshAnswer({}, action.text);
  std::vector<base::Json> answer;
  std::optional<std::pair<Device, Target>> reached = reachableDevice(last->fingerprint, words, action.text, &answer);
  if (!reached) return answer;
  return startSend(reached->first, reached->second, last->outgoing, last->chosenSerial);
}

}  // namespace localsend
