#include "plugin/views/wording.h"

#include <utility>

#include "plugin/views/system_forms.h"
#include "base/path_component.h"
#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr SteadyNanos kMinute = 60 * kSecond;

}  // namespace

Wording::Wording(std::string locale) : chinese_(locale != "en") {}

bool Wording::isChinese() const { return chinese_; }

std::string Wording::pick(std::string_view zh, std::string_view en) const { return std::string(chinese_ ? zh : en); }

std::string Wording::countText(std::uint64_t n) const { return base::fileCountText(n, chinese_); }

std::string Wording::timeAgo(SteadyNanos at, SteadyNanos now) const {
  // Unsigned difference: far-apart times must not overflow.
  std::uint64_t minutes = now > at ? (static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(at)) /
                                         static_cast<std::uint64_t>(kMinute)
                                   : 0;
  if (minutes == 0) return pick("刚才", "just now");
  return std::to_string(minutes) + pick(" 分钟前", " min ago");
}

std::string Wording::folderLabel(const std::u16string& path, const std::u16string& defaultFolder) const {
  std::u16string trimmed = trimmedFolder(path);
  if (trimmed.empty() || sameFolder(trimmed, trimmedFolder(defaultFolder))) {
    return pick("下载", "Downloads");
  }
  if (auto root = rootLabel(trimmed)) return *root;
  return base::toUtf8(base::lastComponent(trimmed));
}

SendOutcomeText Wording::sendOutcomeText(const SendOutcome& outcome) const {
  const std::string& device = outcome.device;
  const std::string files = std::to_string(outcome.files);
  // Most results offer the same send again; the reason leads the subtitle.
  auto resend = [this](std::string title, std::string_view zhReason, std::string_view enReason) {
    return SendOutcomeText{std::move(title),
                           pick(zhReason, enReason) + pick(" · Enter 重发", " · Enter sends it again"),
                           SendOutcomeText::FollowUp::resend, pick("重发", "Send again"), true};
  };
  auto onceMore = [this](std::string title, std::string subtitle) {
    return SendOutcomeText{std::move(title), std::move(subtitle) + pick("Enter 再发一次", "Enter sends it once more"),
                           SendOutcomeText::FollowUp::resend, pick("再发一次", "Send once more"), true};
  };
  using Kind = SendOutcome::Kind;
  switch (outcome.kind) {
    case Kind::sent:
      return onceMore(device + pick(" 收下了 ", " took ") + countText(outcome.files),
                      outcome.bytes != 0 ? sizeText(outcome.bytes) + " · " : std::string());
    case Kind::textDelivered:
      return onceMore(device + pick(" 收到了文字", " got the text"), std::string());
    case Kind::declined:
      return resend(device + pick(" 没有接收", " declined"), "对方点了拒绝", "They said no");
    case Kind::busy:
      return resend(device + pick(" 正忙", " is busy"), "对方正在收别的文件", "It is receiving something else");
    case Kind::noAnswer:
      return resend(chinese_ ? device + " 没有回应" : "No answer from " + device, "3 分钟没人点接收",
                    "Nobody accepted in 3 minutes");
    case Kind::pinNotGiven:
      return resend(chinese_ ? "没有发给 " + device + "：对方要密码" : "Not sent to " + device + ": it wants a PIN",
                    "没有输入密码", "No PIN was typed");
    case Kind::tooManyPins:
      return resend(device + pick(" 说密码错了太多次", " says too many PINs were wrong"), "等一会儿", "Wait a while");
    case Kind::unreachable:
      return resend(pick("连不上 ", "Could not reach ") + device, "对方还开着 LocalSend 吗？",
                    "Is LocalSend still open there?");
    case Kind::wrongDevice:
      return SendOutcomeText{
          chinese_ ? "没有发给 " + device + "：那个地址上现在是别的设备"
                   : "Not sent to " + device + ": another device is there now",
          pick("为了安全没有发 · Enter 再找一次", "Nothing was sent, to be safe · Enter looks again"),
          SendOutcomeText::FollowUp::search, pick("再找一次", "Look again"), true};
    case Kind::interrupted:
      return resend(
          chinese_ ? "没发完：发了 " + files + " 个就断了" : "Not all sent: " + files + " went, then it stopped",
          "对方取消了，或者网络断了", "Cancelled there, or the network dropped");
    case Kind::tooSoon:
      if (outcome.text) {
        return resend(device + pick(" 刚收到过文字，等几秒再发", " just got a text; wait a few seconds"), "过几秒",
                      "In a few seconds");
      }
      return resend(device + pick(" 刚拒绝过，等一会儿再发", " just said no; wait a moment"), "过一会儿",
                    "In a moment");
    case Kind::noRoom:
      return resend(chinese_ ? device + " 存不下" : "No room on " + device, "对方空间不够，或者保存位置不可用",
                    "Not enough space there, or where it saves cannot be reached");
    case Kind::tooManyFiles:
      return SendOutcomeText{
          device + pick(" 一次收不了这么多文件", " takes fewer files at once"),
          pick("分几次发，每次少选一些 · Enter 知道了", "Send them in a few goes, fewer each time · Enter: OK"),
          SendOutcomeText::FollowUp::dismiss, pick("知道了", "OK"), true};
    case Kind::cancelled:
    case Kind::nothingToSend:
      break;
  }
  return SendOutcomeText{};
}

std::string toastTitle(std::string_view word, std::string_view name) {
  return std::string(word) + " · " + shortened(base::trimSpace(name), 20);
}

}  // namespace localsend
