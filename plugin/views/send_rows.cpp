/*
 * Decides what Enter would send and words it, together with the nearby devices and the running or
 * finished send, as launcher rows. The order of calls matters: payloadOf picks the content and
 * computes its signature, wordPayload then fills in the texts, and only after that can deviceRow
 * or payloadRow use them. Device rows carry the signature and not the content, so an action can
 * notice that the payload has changed. sendProgressRow and lastSendRow work from the send's own
 * records and need no payload, while lastSendDue keeps the timing rule apart from the wording.
 */
#include "plugin/views/send_rows.h"

#include <array>
#include <limits>
#include <utility>

#include "engine/security/hash.h"
#include "plugin/views/action_ids.h"
#include "plugin/views/view_state.h"
#include "base/amount_text.h"
#include "base/path_component.h"
#include "base/text.h"

namespace localsend {
namespace {

// Sixteen hexadecimal digits keep 64 of the 256 bits of a SHA-256, which is short enough for row
// data and ample for telling one payload from the next.
constexpr std::size_t kSignatureDigits = 16;
constexpr std::size_t kSentTextTitleUnits = 20;
constexpr std::size_t kFileNameUnits = 80;
constexpr std::size_t kModelBytes = 40;
constexpr std::size_t kNamedPaths = 2;

const char* const kSendIcon = "glyph:U+E724";
const char* const kSearchIcon = "glyph:U+E721";

// The last component of a path; a root, which has none, is shown as it is.
std::string displayName(const std::u16string& path) {
  std::u16string last = base::lastComponent(path);
  return shortened(base::toUtf8(last.empty() ? path : last), kFileNameUnits);
}

// Counts paths and not the files inside folders: five paths become the first two names and "and 3
// more". The file count in wordFiles comes from the summary and can be much larger.
std::string pathsTitle(const Wording& wording, const std::vector<std::u16string>& paths) {
  std::string title;
  for (std::size_t i = 0; i < paths.size() && i < kNamedPaths; ++i) {
    if (i > 0) title += wording.pick("、", ", ");
    title += displayName(paths[i]);
  }
  if (paths.size() > kNamedPaths) {
    std::string more = std::to_string(paths.size() - kNamedPaths);
    title += wording.isChinese() ? " 等 " + more + " 项" : " and " + more + " more";
  }
  return title;
}

void wordText(const Wording& wording, Payload& payload) {
  const bool zh = wording.isChinese();
  const std::string shown = shortened(payload.text, kSentTextTitleUnits);
  // The length is taken from the wide form because size() of the UTF-8 string counts bytes: "文字"
  // is 6 bytes but 2 wide units.
  const std::string length = std::to_string(base::toWide(payload.text).size());
  payload.title = zh ? "文字「" + shown + "」" : "the text \"" + shown + "\"";
  payload.subtitle = length + wording.pick(" 个字", " characters");
  payload.hint = wording.pick("Enter 发送这段文字", "Enter sends this text");
  payload.details = payload.subtitle;
}

// There are three outcomes: no summary yet, every path on a network location, or a real count.
// Each sets subtitle, hint and details, and the first two return early because they have no size
// to show.
void wordFiles(const Wording& wording, Payload& payload, const std::optional<Summary>& summary) {
  const bool zh = wording.isChinese();
  const bool chosen = payload.kind == PayloadKind::chosenFiles;
  const std::string source = chosen ? wording.pick("从搜索结果选的", "chosen in the results")
                                    : wording.pick("剪贴板里复制的", "copied to the clipboard");
  payload.title = pathsTitle(wording, payload.files);

  // Until the count arrives, the hint names the files without a number. Sending is still offered,
  // so the wording must not suggest that the user has to wait.
  if (!summary) {
    payload.subtitle = wording.pick("正在统计…", "Counting…");
    payload.hint = chosen ? wording.pick("Enter 发送选中的文件", "Enter sends the files chosen")
                          : wording.pick("Enter 发送剪贴板里的文件", "Enter sends the files copied");
    payload.details = payload.subtitle + " · " + source;
    return;
  }

  // Network locations are never looked into, so their sizes are not known.
  const std::uint64_t paths = payload.files.size();
  // Holds only when every path is on a network location. With 1 of 3 there, the code goes on to
  // the counted wording below. payloadOf sets a file kind only when there is at least one path, so
  // 0 == 0 does not arise.
  if (summary->onNetwork == paths) {
    // The number is that of the paths, as the files below them are unknown here. English needs the
    // singular for 1, while the Chinese measure word does not change.
    const std::string items = std::to_string(paths) + (zh ? " 项" : (paths == 1 ? " item" : " items"));
    payload.subtitle = wording.pick("在网络位置上", "on a network share");
    if (zh) {
      payload.hint = (chosen ? "Enter 发送选中的 " : "Enter 发送剪贴板里的 ") + items;
    } else {
      payload.hint = "Enter sends the " + items + (chosen ? " chosen" : " copied");
    }
    payload.details = (zh ? "共 " : "") + items + " · " + payload.subtitle + " · " + source;
    return;
  }

  // A partial summary is a lower bound, so "at least" has to go with the size and the file count
  // alike, in the subtitle, the hint and the details.
  const std::string before = summary->partial ? wording.pick("至少 ", "at least ") : std::string();
  const std::string files = wording.countText(summary->files);
  payload.subtitle = before + sizeText(summary->bytes);
  if (zh) {
    // The std::string around the first choice is needed, since two plain character pointers cannot
    // be added. "至少 " brings its own trailing space, and a complete count gets a single space
    // instead.
    payload.hint =
        std::string(chosen ? "Enter 发送选中的" : "Enter 发送剪贴板里的") + (summary->partial ? "至少 " : " ") + files;
  } else {
    // "at least" takes the place of "the" rather than following it, which is why before is not
    // reused here.
    payload.hint = "Enter sends " + std::string(summary->partial ? "at least " : "the ") + files +
                   (chosen ? " chosen in the results" : " copied");
  }
  payload.details = (zh ? "共 " : "") + before + files + " · " + payload.subtitle + " · " + source;
}

// A device type's name and the model words that say no more than the type.
struct DeviceKind {
  // Compared exactly, including upper and lower case, with the type a device reports.
  const char* type;
  const char* zh;
  const char* en;
  // The array has a fixed length of three, so shorter lists are padded with nullptr and readers
  // have to skip those entries.
  std::array<const char*, 3> words;
};

// deviceKind falls back to index 1, so "desktop" has to remain the second entry when kinds are
// added or moved.
constexpr std::array<DeviceKind, 5> kDeviceKinds = {{
    {"mobile", "手机", "Phone", {"mobile", "phone", nullptr}},
    {"desktop", "电脑", "Computer", {"desktop", "computer", "pc"}},
    {"web", "网页", "Web", {"web", "browser", nullptr}},
    {"headless", "命令行工具", "Command line", {"cli", "headless", nullptr}},
    {"server", "服务器", "Server", {"server", nullptr, nullptr}},
}};

// An unknown or empty type is treated as a computer. The result refers to a constant that lives as
// long as the program, so callers may hold on to the reference.
const DeviceKind& deviceKind(const std::string& type) {
  for (const DeviceKind& kind : kDeviceKinds) {
    if (type == kind.type) return kind;
  }
  return kDeviceKinds[1];
}

// "desktop" and unknown types share the last glyph, in line with the fallback in deviceKind. A new
// kind in the table needs a line here too, or it gets the computer's icon.
const char* deviceIcon(const std::string& type) {
  if (type == "mobile") return "glyph:U+E8EA";
  if (type == "web") return "glyph:U+E774";
  if (type == "headless" || type == "server") return "glyph:U+E968";
  return "glyph:U+E7F4";
}

// A text is named without a number, because a file count means nothing for it.
std::string what(const Wording& wording, const SendProgress& progress) {
  return progress.text ? wording.pick("文字", "the text") : wording.countText(progress.files);
}

}  // namespace

std::string hex16(std::string_view bytes) { return sha256Hex(bytes).substr(0, kSignatureDigits); }

// The leading letter keeps the kinds apart: the same paths give different signatures when chosen
// and when copied, so a switch between the two counts as a change. The order of the paths matters
// as well.
std::string payloadSignature(PayloadKind kind, const std::vector<std::u16string>& files, const std::string& text) {
  switch (kind) {
    case PayloadKind::none:
      return {};
    case PayloadKind::text:
      return "w" + hex16(text);
    case PayloadKind::chosenFiles:
    case PayloadKind::copiedFiles:
      break;
  }
  std::string bytes;
  // Writing the low byte first by hand makes the result independent of the machine's byte order.
  // The unit U+4E2D becomes the bytes 2D 4E.
  auto addUnit = [&bytes](char16_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  };
  // The mark after each path keeps the boundaries in the hash: without it, "ab" and "c" would give
  // the same bytes as "a" and "bc". Windows does not allow "|" in file names, so it does not occur
  // inside a path.
  for (const std::u16string& path : files) {
    for (char16_t unit : path) addUnit(unit);
    addUnit(u'|');
  }
  return (kind == PayloadKind::chosenFiles ? "m" : "c") + hex16(bytes);
}

// The hash of an empty text would be 16 digits like any other, so emptiness is tested first;
// deviceRow relies on the empty result to leave out its clipboard action. There is no leading
// letter, so this value never equals the payload signature of the same text.
std::string clipTextSignature(const std::string& clipText) {
  return clipText.empty() ? std::string() : hex16(clipText);
}

Payload payloadOf(std::string_view typedText, const std::vector<std::u16string>& chosenFiles,
                  std::uint64_t chosenSerial, const std::function<std::vector<std::u16string>()>& copiedFiles) {
  Payload payload;
  // Trimming comes before the choice, so a query of nothing but spaces does not hide the chosen
  // files. The trimmed text is also what gets signed.
  payload.text = base::trimSpace(typedText);
  if (!payload.text.empty()) {
    payload.kind = PayloadKind::text;
    payload.isText = true;
  } else if (!chosenFiles.empty()) {
    payload.kind = PayloadKind::chosenFiles;
    payload.files = chosenFiles;
    payload.chosenSerial = chosenSerial;
  } else if (copiedFiles) {
    payload.files = copiedFiles();
    // The kind is set only after the clipboard has given at least one path, so no file kind comes
    // with an empty list.
    if (!payload.files.empty()) payload.kind = PayloadKind::copiedFiles;
  }
  // Has to come last, because the signature is computed from the kind and the content settled
  // above.
  payload.signature = payloadSignature(payload.kind, payload.files, payload.text);
  return payload;
}

// A payload of kind none keeps its texts as they are, which is empty for one fresh from payloadOf.
// The summary plays no part for text.
void wordPayload(const Wording& wording, Payload& payload, const std::optional<Summary>& summary) {
  switch (payload.kind) {
    case PayloadKind::none:
      return;
    case PayloadKind::text:
      wordText(wording, payload);
      return;
    case PayloadKind::chosenFiles:
    case PayloadKind::copiedFiles:
      wordFiles(wording, payload, summary);
      return;
  }
}

std::string deviceLabel(const Wording& wording, const DeviceInfo& device) {
  const DeviceKind& kind = deviceKind(device.deviceType);
  std::string name = wording.pick(kind.zh, kind.en);
  // Trimming before cutting keeps leading spaces from using up the 40 bytes. A model of spaces
  // alone ends up empty and leaves just the kind's name.
  std::string model = base::cutUtf8(base::trimSpace(device.deviceModel), kModelBytes);
  if (model.empty()) return name;
  // The whole model has to match a word, with case ignored. On a desktop "PC" adds nothing and the
  // label is "Computer", while "PC 2" is kept as "Computer · PC 2".
  for (const char* word : kind.words) {
    if (word != nullptr && base::equalsNoCase(model, word)) return name;
  }
  return name + " · " + model;
}

// Only the exact protocol "http" is passed on as not encrypted; every other value counts as
// encrypted. Of the check's results just the two named below give true.
bool isNewDevice(const KnownDevices& known, const Device& device) {
  const KnownDeviceCheck check =
      known.check(device.info.alias, device.info.fingerprint, device.info.protocol != "http");
  return check == KnownDeviceCheck::otherFingerprint || check == KnownDeviceCheck::plainNow;
}

// With a payload, the row pastes in its title, subtitle and hint, so wordPayload must have run
// before. sendActive changes the text only when there is no payload.
rendalo::Item deviceRow(const Wording& wording, const Device& device, const Payload& payload,
                        const std::string& clipTextSignature, bool sendActive, const std::string& keyword,
                        bool newDevice) {
  const bool zh = wording.isChinese();
  const std::string& alias = device.info.alias;
  std::string label = deviceLabel(wording, device.info);
  if (newDevice) label += wording.pick(" · 新设备", " · new device");
  std::string title;
  std::string subtitle;
  if (payload.kind == PayloadKind::none) {
    title = alias;
    if (sendActive) {
      subtitle = label + wording.pick(" · 等这次发完再发", " · Wait until this send is done");
    } else {
      subtitle =
          label + (zh ? " · 先复制文件，或在「" + keyword + "」后面打字" : " · Copy files, or type after " + keyword);
    }
  } else {
    title = zh ? "发给 " + alias + "：" + payload.title : "Send " + payload.title + " to " + alias;
    subtitle = label + " · " + payload.subtitle + " · " + payload.hint;
  }

  // The send action is there even without a payload. The "what" value is then empty, as
  // payloadSignature gives nothing for none.
  std::vector<rendalo::ItemAction> actions = {{action_id::kSend, wording.pick("发送", "Send"), "Enter"}};
  if (!clipTextSignature.empty()) {
    actions.push_back(
        {action_id::kSendClipText, wording.pick("把剪贴板里的文字发过去", "Send the clipboard's text"), "Ctrl+Enter"});
  }
  // "fp" says which device is meant, "what" which payload the row promised and "clip" which
  // clipboard text, so either content can be compared again when the action runs.
  return rendalo::Item("dev-" + device.info.fingerprint, std::move(title), std::move(subtitle))
      .icon(deviceIcon(device.info.deviceType))
      .actions(std::move(actions))
      .data(base::Json::makeObject(
          {{"fp", device.info.fingerprint}, {"what", payload.signature}, {"clip", clipTextSignature}}));
}

rendalo::Item sendProgressRow(const Wording& wording, const SendProgress& progress, const std::string& keyword) {
  const bool zh = wording.isChinese();
  const std::string& alias = progress.alias;
  const std::string total = sizeText(progress.totalBytes);
  std::string title;
  std::string subtitle;
  // These two actions serve every phase except waitingForPin, which replaces the whole list
  // further down.
  std::vector<rendalo::ItemAction> actions = {
      {action_id::kBackground, wording.pick("隐藏", "Hide"), "Enter"},
      {action_id::kCancelSend, wording.pick("取消发送", "Cancel"), "Ctrl+Enter"}};
  switch (progress.phase) {
    case SendPhase::preparing:
      title = zh ? "正在准备发给 " + alias + "…" : "Getting ready to send to " + alias + "…";
      // A text has no files to count, so it is recognised first. For files, a count of 0 is taken
      // to mean that they are still being looked at, and the size is left out as well.
      if (progress.text) {
        subtitle = what(wording, progress);
      } else if (progress.files != 0) {
        subtitle = what(wording, progress) + " · " + total;
      } else {
        subtitle = wording.pick("正在看要发的文件", "Looking at the files");
      }
      break;
    case SendPhase::asking:
      title = zh ? "等 " + alias + " 接收…" : "Waiting for " + alias + " to accept…";
      subtitle = wording.pick("对方点了接收就开始发 · ", "It starts once they accept · ") + what(wording, progress) +
                 " · " + total;
      break;
    case SendPhase::waitingForPin:
      // A rejected PIN changes only the title; the instructions and the actions are the same as on
      // the first request.
      if (progress.pinRejected) {
        title = alias + wording.pick(" 说密码不对", " says the PIN is wrong");
      } else {
        title = alias + wording.pick(" 要接收密码", " wants a PIN");
      }
      subtitle = zh ? "在「" + keyword + "」后面输入对方的密码，再按 Enter"
                    : "Type their PIN after " + keyword + ", then Enter";
      // Enter has to submit the PIN typed after the keyword here, so it can no longer mean Hide.
      // Cancelling stays on Ctrl+Enter as in the other phases.
      actions = {{action_id::kPin, wording.pick("用这个密码发", "Send with this PIN"), "Enter"},
                 {action_id::kCancelSend, wording.pick("不发了", "Cancel"), "Ctrl+Enter"}};
      break;
    case SendPhase::sending: {
      const std::string percent = std::to_string(base::wholePercent(progress.sentBytes, progress.totalBytes));
      title = zh ? "正在发给 " + alias + " · " + percent + "%" : "Sending to " + alias + " · " + percent + "%";
      // speedText follows the total directly, so any separator has to be part of what it returns.
      subtitle = sizeText(progress.sentBytes) + " / " + total + speedText(progress.rate);
      break;
    }
  }
  // Unlike the receive progress row, this one carries no data, so its Cancel does not name a
  // particular send.
  return rendalo::Item("send", std::move(title), std::move(subtitle)).icon(kSendIcon).actions(std::move(actions));
}

std::optional<rendalo::Item> lastSendRow(const Wording& wording, const SendOutcome& outcome, SteadyNanos outcomeAt,
                                         SteadyNanos now) {
  SendOutcomeText text = wording.sendOutcomeText(outcome);
  if (!text.shown) return std::nullopt;
  // Resending is the default, and only a follow-up of search or dismiss replaces it. The action's
  // title comes from the same outcome text, so the label and the action have to be changed
  // together.
  const char* action = action_id::kResend;
  if (text.followUp == SendOutcomeText::FollowUp::search) action = action_id::kSearch;
  if (text.followUp == SendOutcomeText::FollowUp::dismiss) action = action_id::kDismissSent;
  return rendalo::Item("sent", std::move(text.title), wording.timeAgo(outcomeAt, now) + " · " + text.subtitle)
      .icon(kSendIcon)
      .actions({{action, std::move(text.actionTitle), "Enter"}});
}

bool lastSendDue(SteadyNanos outcomeAt, std::optional<SteadyNanos> lastSendStartedAt, bool sending, SteadyNanos now) {
  // A result older than the latest start belongs to an earlier send: with a start at 100 s, an
  // outcome at 90 s is not due, while one at exactly 100 s passes.
  if (sending || !lastSendStartedAt || outcomeAt < *lastSendStartedAt) return false;
  // The comparison is strict, so the row is gone once its age reaches kLastSendRowLife exactly.
  return now - outcomeAt < kLastSendRowLife;
}

// Both states use the same row id and the same action and differ only in their texts, so the row
// keeps its identity when a search ends, and Enter can start another look even during one.
rendalo::Item deviceSearchRow(const Wording& wording, bool searching) {
  rendalo::Item row =
      searching ? rendalo::Item("search", wording.pick("正在找附近的设备…", "Looking for devices nearby…"),
                                wording.pick("对方要打开 LocalSend，并且和这台电脑连着同一个网络 · Enter 再找一次",
                                             "They need LocalSend open, on the same network as this PC · "
                                             "Enter looks again"))
                : rendalo::Item("search", wording.pick("附近没找到设备", "No devices found nearby"),
                                wording.pick("对方打开 LocalSend、连上同一个 Wi-Fi 以后，按 Enter 再找一次",
                                             "Open LocalSend there, on the same Wi-Fi, then Enter looks again"));
  return std::move(row)
      .icon(kSearchIcon)
      .actions({{action_id::kSearch, wording.pick("再找一次", "Look again"), "Enter"}});
}

// Expects a payload with something to send that wordPayload has already filled, since the title
// and the details are pasted in as they are.
rendalo::Item payloadRow(const Wording& wording, const Payload& payload) {
  std::vector<rendalo::ItemAction> actions = {{action_id::kSearch, wording.pick("再找一次", "Look again"), "Enter"}};
  // Only a chosen list can be cleared from here: typed text sits in the query and copied files sit
  // on the clipboard.
  if (payload.kind == PayloadKind::chosenFiles) {
    actions.push_back({action_id::kClearFiles, wording.pick("不发这些了", "Not these"), "Ctrl+Enter"});
  }
  return rendalo::Item(
             "payload", wording.pick("要发送：", "To send: ") + payload.title,
             payload.details + wording.pick(" · 还没找到设备，Enter 再找一次", " · No device yet: Enter looks again"))
      .icon("glyph:U+E8A5")
      .actions(std::move(actions));
}

}  // namespace localsend
