/*
 * Turns records about receiving into launcher rows: texts, an icon, keyed actions and often a
 * small JSON object that tells the action what it acts on. The code keeps no state and reads no
 * clock, so a countdown or an age is as old as the now value passed in, and a row has to be built
 * again to move on. receiveRows makes the main choice: it runs its checks in a fixed order and
 * returns either one hint or the status row, sometimes with a second hint. The other exported
 * functions each word a single row, and keyed gives all of them the same key order.
 */
#include "plugin/views/receive_rows.h"

#include <limits>
#include <utility>

#include "plugin/views/action_ids.h"
#include "plugin/views/system_forms.h"
#include "base/amount_text.h"
#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {
namespace {

// The Units limits go to shortened and the Bytes limit goes to base::cutUtf8, so they do not
// measure the same thing. A common Chinese character takes three bytes in UTF-8, so 4000 bytes
// hold about 1333 of them.
constexpr std::size_t kRequestNameUnits = 40;
constexpr std::size_t kListedNameUnits = 80;
constexpr std::size_t kListedFiles = 20;
constexpr std::size_t kReceivedTextTitleUnits = 60;
constexpr std::size_t kTextPreviewBytes = 4000;
constexpr std::size_t kNetworkNameUnits = 12;

const char* const kWarningIcon = "glyph:U+E7BA";
const char* const kReceiveIcon = "glyph:U+E896";
const char* const kStatusIcon = "glyph:U+E946";

// The first action of a row runs on Enter, the second on Ctrl+Enter.
std::vector<rendalo::ItemAction> keyed(std::vector<std::pair<std::string, std::string>> actions) {
  std::vector<rendalo::ItemAction> list;
  // Callers pass one or two pairs: every index after 0 gets the same Ctrl+Enter, so a third action
  // would have no key of its own.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    list.push_back({std::move(actions[i].first), std::move(actions[i].second), i == 0 ? "Enter" : "Ctrl+Enter"});
  }
  return list;
}

std::uint64_t secondsLeft(SteadyNanos deadline, SteadyNanos now) {
  // Besides giving 0 for a deadline already reached, this test keeps the unsigned subtraction
  // below from wrapping round to a huge number. The division drops fractions: 9.7 s left gives 9,
  // and the last half second gives 0.
  if (deadline <= now) return 0;
  // Unsigned: a deadline far ahead of a negative clock value must not overflow.
  return (static_cast<std::uint64_t>(deadline) - static_cast<std::uint64_t>(now)) / static_cast<std::uint64_t>(kSecond);
}

// Names at most two files and marks the rest without counting them: a, b and c become "a, b…" in
// English. Exactly two files get no mark, and an empty list gives an empty string.
std::string requestNames(const Wording& wording, const std::vector<FileInfo>& files) {
  std::string names;
  for (std::size_t i = 0; i < files.size() && i < 2; ++i) {
    if (i > 0) names += wording.pick("、", ", ");
    names += shortened(files[i].fileName, kRequestNameUnits);
  }
  if (files.size() > 2) names += wording.pick(" 等", "…");
  return names;
}

// Each listed file ends with a line break, while the closing line about the rest has none. With 23
// files the list has 20 file lines and then "… and 3 more"; with exactly 20 the closing line is
// left out.
std::string requestFileList(const Wording& wording, const std::vector<FileInfo>& files) {
  std::string list;
  for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i) {
    list += shortened(files[i].fileName, kListedNameUnits) + "  " + sizeText(files[i].size) + "\n";
  }
  if (files.size() > kListedFiles) {
    // The test above guarantees a difference of at least 1, so this unsigned subtraction cannot
    // wrap.
    std::string more = std::to_string(files.size() - kListedFiles);
    list += wording.isChinese() ? "……还有 " + more + " 个" : "… and " + more + " more";
  }
  return list;
}

// Enter leads to the settings here, because that is where receiving is switched on. hintNoNetwork
// and hintPort offer a recheck instead, since their cause is removed outside the plugin.
rendalo::Item hintOff(const Wording& wording) {
  return rendalo::Item("hint-off", wording.pick("接收已关闭", "Receiving is off"),
                       wording.pick("插件设置里打开「接收文件」，附近的设备才能发过来 · Enter 打开设置",
                                    "Turn on receiving in the plugin's settings so that devices "
                                    "nearby can send · Enter opens them"))
      .icon(kStatusIcon)
      .actions(keyed({{action_id::kSettings, wording.pick("打开设置", "Open settings")}}));
}

rendalo::Item hintNoNetwork(const Wording& wording) {
  return rendalo::Item("hint-nonet", wording.pick("没有连上网络", "Not connected"),
                       wording.pick("连上 Wi-Fi 或网线以后，附近的设备才能找到这台电脑 · Enter 再看一次",
                                    "Join a Wi-Fi or plug in a cable so that devices nearby can "
                                    "find this PC · Enter looks again"))
      .icon(kWarningIcon)
      .actions(keyed({{action_id::kRecheck, wording.pick("再看一次", "Look again")}}));
}

// The port range is written out in both language strings and not taken from a constant, so a
// change to the ports has to be made in both texts.
rendalo::Item hintPort(const Wording& wording) {
  return rendalo::Item("hint-port", wording.pick("这台电脑现在收不到文件", "This PC cannot receive files"),
                       wording.pick("端口 53317 到 53320 都被别的程序占着。关掉其中一个，再按 Enter 试一次",
                                    "Ports 53317 to 53320 are all taken by other programs. Close "
                                    "one, then Enter tries again"))
      .icon(kWarningIcon)
      .actions(keyed({{action_id::kRecheck, wording.pick("再试一次", "Try again")}}));
}

// The label arrives already worded by receiveRows, which gives the same one to statusRow, so both
// rows name the folder alike.
rendalo::Item hintFolder(const Wording& wording, const std::string& label) {
  return rendalo::Item("hint-folder",
                       wording.isChinese() ? "收到的文件存不进「" + label + "」" : "Files cannot be saved in " + label,
                       wording.pick("那个位置现在打不开（盘拔了，或者网络断了），别的设备发来的都会"
                                    "被拒绝 · Enter 改设置",
                                    "It cannot be reached now (a disk pulled out, a share gone): "
                                    "whatever is sent is refused · Enter for settings"))
      .icon(kWarningIcon)
      .actions(keyed({{action_id::kSettings, wording.pick("改设置", "Settings")}}));
}

// receiveRows comes here in two cases, a rule that blocks or no rule that allows, and blockRule
// tells firewallHint which one to word.
rendalo::Item hintFirewall(const Wording& wording, bool blockRule) {
  HintText hint = firewallHint(wording, blockRule);
  return rendalo::Item("hint-firewall", std::move(hint.title), std::move(hint.subtitle))
      .icon(kWarningIcon)
      .actions(keyed({{action_id::kRecheck, wording.pick("再看一次", "Look again")}}));
}

// The hint for a network that receives nothing; others tells whether some other
// network does, which turns the row from "nothing comes in" into "not over this one".
rendalo::Item hintPublic(const Wording& wording, const Network& network, bool others) {
  // The full name goes into the row's data and the shortened one into the texts. When networkName
  // is empty, name stands in for both.
  const std::string& fullName = network.networkName.empty() ? network.name : network.networkName;
  const std::string shortName = shortened(fullName, kNetworkNameUnits);
  const bool zh = wording.isChinese();
  std::string title =
      others ? (zh ? "在「" + shortName + "」上收不到文件" : "No files can come in over " + shortName)
             : wording.pick("这台电脑现在收不到别的设备发来的文件", "This PC cannot receive files here yet");
  // When other networks receive, the title already names this one, so the subtitle can say "it".
  // Otherwise the title speaks of the whole PC, and the subtitle has to name the network.
  const std::string ref = others ? wording.pick("它", "it") : (zh ? "「" + shortName + "」" : shortName);

  // Without an id there is nothing kAllowNetwork could refer to, so the row offers the settings
  // instead and carries no data.
  if (network.networkId.empty()) {
    return rendalo::Item("hint-public", std::move(title), unknownNetworkSubtitle(wording, ref))
        .icon(kWarningIcon)
        .actions(keyed({{action_id::kSettings, wording.pick("打开设置", "Open settings")}}));
  }

  // The offer and the action title change together: "too" when another network already receives,
  // "only" when this would be the first.
  const std::string offer = others ? wording.pick("Enter 也在这个网络上接收", "Enter receives on it too")
                                   : wording.pick("Enter 只在这个网络上接收", "Enter receives on this one only");
  // The action gets the network's id and its unshortened name through the data, so it does not
  // depend on what the title had room for.
  return rendalo::Item("hint-public", std::move(title), notReceivingSubtitle(wording, ref, network.category, offer))
      .icon(kWarningIcon)
      .actions(keyed(
          {{action_id::kAllowNetwork, others ? wording.pick("也在这个网络上接收", "Receive on it too")
                                             : wording.pick("只在这个网络上接收", "Receive on this network only")}}))
      .data(base::Json::makeObject({{"network", network.networkId}, {"name", fullName}}));
}

// forgetNetwork is offered for the first receiving network the user allowed by hand,
// so Ctrl+Enter undoes exactly one earlier "receive on this network".
rendalo::Item statusRow(const Wording& wording, const ReceiveStatus& status, const std::string& label) {
  const bool zh = wording.isChinese();
  std::string subtitle = zh ? "收到的文件存到「" + label + "」" : "Files received go to " + label;
  if (status.pinSet) subtitle += wording.pick(" · 要密码", " · PIN set");
  subtitle += wording.pick(" · Enter 改设置", " · Enter for settings");

  // Settings has to stay first, because keyed gives Enter to index 0. A forget action added below
  // then falls on Ctrl+Enter.
  std::vector<std::pair<std::string, std::string>> actions = {
      {action_id::kSettings, wording.pick("改设置", "Settings")}};
  base::Json data = base::Json::makeObject({{"port", status.network.port}});
  // A network qualifies only if it receives now, has an id and is in allowedNetworkIds. If A
  // receives without being in that set while B and C are in it, the loop skips A and stops at B.
  for (const Network& network : status.network.networks) {
    if (network.receiving && !network.networkId.empty() && status.allowedNetworkIds.count(network.networkId) != 0) {
      actions.emplace_back(action_id::kForgetNetwork,
                           wording.pick("不在这个网络上接收", "Stop receiving on this network"));
      data.set("network", network.networkId);
      // Stopping here keeps the row at two actions and makes the "network" value in the data
      // belong to the one forget action. Without a match the data holds the port alone.
      break;
    }
  }
  return rendalo::Item(
             "status",
             zh ? "别的设备看到的名字：" + status.deviceName : "Other devices see this PC as " + status.deviceName,
             std::move(subtitle))
      .icon(kStatusIcon)
      .actions(keyed(std::move(actions)))
      .data(std::move(data));
}

}  // namespace

// startError opens the subtitle unchanged, so it has to be text fit for the user already.
rendalo::Item startFailureRow(const Wording& wording, const std::string& startError) {
  return rendalo::Item("broken", wording.pick("局域网传输没能启动", "LAN transfer could not start"),
                       startError + wording.pick(" · Enter 打开设置", " · Enter opens the settings"))
      .icon(kWarningIcon)
      .actions(keyed({{action_id::kSettings, wording.pick("打开设置", "Open settings")}}));
}

rendalo::Item incomingRequestRow(const Wording& wording, const IncomingRequest& request,
                                 const std::u16string& targetFolder, const std::u16string& defaultFolder,
                                 SteadyNanos now) {
  const bool zh = wording.isChinese();
  const std::string& alias = request.sender.alias;
  const std::string files = wording.countText(request.files.size());
  const std::string size = sizeText(request.totalSize);
  const std::string label = wording.folderLabel(targetFolder, defaultFolder);
  // The number is fixed when the row is built; the countdown moves only if the row is made again
  // with a later now.
  const std::string seconds = std::to_string(secondsLeft(request.deadline, now));

  std::string title =
      zh ? "接收 " + alias + " 的 " + files + " · " + size : "Receive " + files + " from " + alias + " · " + size;
  std::string into = zh ? " · 存到「" + label + "」· " : " · into " + label + " · ";
  std::string countdown = zh ? "还有 " + seconds + " 秒，不答就拒绝" : "declined in " + seconds + " s";
  // This stays empty for a verified sender, so both subtitles below can append it without a test
  // of their own.
  std::string unverified = request.verified ? std::string()
                                            : wording.pick(" · 对方是老版本，身份没法核对",
                                                           " · an old version: its identity is not checked");

  // The request's id is part of the row id and also in the data, so two waiting requests get
  // separate rows and each answer names its own request. The subtitleAway text starts with how to
  // reach the row and leaves out the names and the folder, but repeats the identity warning and
  // the countdown.
  return rendalo::Item("req-" + std::to_string(request.id), std::move(title),
                       requestNames(wording, request.files) + into + countdown + unverified)
      .icon(kReceiveIcon)
      .subtitleAway(wording.pick("按 ↑ 选中，再 Enter 接收", "Press ↑ to pick it, then Enter accepts") + unverified +
                    " · " + countdown)
      .preview(requestFileList(wording, request.files))
      .actions(keyed({{action_id::kAccept, wording.pick("接收", "Accept")},
                      {action_id::kDecline, wording.pick("拒绝", "Decline")}}))
      .data(base::Json::makeObject({{"request", request.id}}));
}

// The row id is the fixed "recv", so the session in the data is what tells one receive from
// another.
rendalo::Item receiveProgressRow(const Wording& wording, const ReceiveProgress& progress) {
  const std::string& alias = progress.sender.alias;
  const std::string files = wording.countText(progress.files);
  const std::string percent = std::to_string(base::wholePercent(progress.receivedBytes, progress.totalBytes));
  const std::string done = std::to_string(progress.done);
  const bool zh = wording.isChinese();
  // The title counts all files of the transfer, while the subtitle counts those finished.
  // speedText is joined without a separator, so any separator has to come with its result. Hide is
  // listed first and gets Enter, so a plain Enter does not cancel the transfer.
  return rendalo::Item("recv",
                       zh ? "正在接收 " + alias + " 的 " + files + " · " + percent + "%"
                          : "Receiving " + files + " from " + alias + " · " + percent + "%",
                       sizeText(progress.receivedBytes) + " / " + sizeText(progress.totalBytes) +
                           speedText(progress.speed) + (zh ? " · 已收完 " + done + " 个" : " · " + done + " done"))
      .icon(kReceiveIcon)
      .actions(keyed({{action_id::kBackground, wording.pick("隐藏", "Hide")},
                      {action_id::kCancelReceive, wording.pick("取消接收", "Cancel")}}))
      .data(base::Json::makeObject({{"session", progress.id}}));
}

// The same text is used at three lengths: a short quotation in the subtitle, a longer cut for the
// preview, and the whole text as the input for what is copied. The row is a named local because
// copy is set as a member, outside the chained calls.
rendalo::Item receivedTextRow(const Wording& wording, const ReceivedText& text, SteadyNanos now) {
  rendalo::Item row("text-" + std::to_string(text.id),
                    wording.isChinese() ? text.sender + " 发来的文字" : "Text from " + text.sender,
                    "「" + shortened(text.text, kReceivedTextTitleUnits) + "」· " +
                        wording.timeAgo(text.receivedAt, now) + wording.pick(" · Enter 复制", " · Enter copies"));
  // What the launcher copies on its own key: never a control that acts on a terminal.
  row.copy = base::copiedText(text.text, nullptr);
  // The chain needs std::move because row is a named object. The preview text is cut first and
  // passed to shownLinesText afterwards, so a very long message costs no more there than 4000
  // bytes. The data carries the text's id and not the text.
  return std::move(row)
      .icon("glyph:U+E8BD")
      .preview(base::shownLinesText(base::cutUtf8(text.text, kTextPreviewBytes)))
      .actions(keyed({{action_id::kCopyText, wording.pick("复制", "Copy")}}))
      .data(base::Json::makeObject({{"text", text.id}}));
}

rendalo::Item lastReceivedRow(const Wording& wording, const LastReceived& received, const std::u16string& defaultFolder,
                              SteadyNanos now) {
  const std::string files = wording.countText(received.files);
  // The label describes the folder stored with this receive and not the current setting, so
  // changing the receive folder later does not alter what the row says.
  const std::string label = wording.folderLabel(received.folder, defaultFolder);
  const std::string ago = wording.timeAgo(received.at, now);
  const bool zh = wording.isChinese();
  // The row carries no data, so kOpenFolder has to learn the folder from somewhere other than this
  // row.
  return rendalo::Item(
             "outcome",
             zh ? "收到了 " + received.sender + " 的 " + files : "Received " + files + " from " + received.sender,
             zh ? "存在「" + label + "」· " + ago + " · Enter 打开文件夹"
                : "In " + label + " · " + ago + " · Enter opens the folder")
      .icon("glyph:U+E8B7")
      .actions(keyed({{action_id::kOpenFolder, wording.pick("打开文件夹", "Open the folder")}}));
}

// problem must not be null, since it is written before any check. It starts as true so that each
// early return reports trouble without saying so itself, and it is cleared only after the last
// check has passed.
std::vector<rendalo::Item> receiveRows(const Wording& wording, const ReceiveStatus& status,
                                       std::optional<bool> folderReachable, const std::u16string& defaultFolder,
                                       bool* problem) {
  *problem = true;
  const NetworkState& network = status.network;
  // This comes first so that no hint is drawn from a state that has not been determined yet.
  if (!network.statusKnown) return {};
  // Receiving switched off is reported before a missing network, because joining one would not
  // help while the switch is off.
  if (!status.receive) return {hintOff(wording)};
  if (!network.connected) return {hintNoNetwork(wording)};

  std::optional<rendalo::Item> publicHint;
  // Points into the list owned by status, which stays unchanged during this call, so the pointer
  // remains valid until the hint is built.
  const Network* silent = nullptr;
  bool others = false;
  // The loop cannot stop at the first silent network, because a later one may still set others.
  // With A silent, B receiving and C silent, the result is silent = A and others = true, and C is
  // not mentioned.
  for (const Network& candidate : network.networks) {
    if (candidate.receiving) {
      others = true;
    } else if (silent == nullptr) {
      silent = &candidate;
    }
  }
  if (silent != nullptr) {
    // If no network receives, this hint stands alone and the port, folder and firewall checks are
    // not reached. If another one does, the hint is held back and is dropped should one of those
    // checks fail. An empty list leaves silent null and goes straight on.
    if (!others) return {hintPublic(wording, *silent, false)};
    publicHint = hintPublic(wording, *silent, true);
  }

  if (network.port == 0) return {hintPort(wording)};
  const std::string label = wording.folderLabel(status.receiveFolder, defaultFolder);
  // The value may be read only after has_value, as dereferencing an empty optional is undefined.
  // Only a check that ran and failed gives the hint.
  if (folderReachable.has_value() && !*folderReachable) return {hintFolder(wording, label)};
  const FirewallState& firewall = status.firewall;
  // A blocking rule counts even when an allowing rule exists as well: with both set the hint
  // appears, with blockRule true. A firewall that was not probed or is off gives no hint.
  if (firewall.probed && firewall.firewallOn && (firewall.blockRule || !firewall.allowRule)) {
    return {hintFirewall(wording, firewall.blockRule)};
  }

  *problem = false;
  std::vector<rendalo::Item> rows{statusRow(wording, status, label)};
  // The second row is a warning too, yet *problem stays false, because files can still come in
  // over another network.
  if (publicHint) rows.push_back(std::move(*publicHint));
  return rows;
}

}  // namespace localsend
