#include "plugin/views/notifications.h"

#include <utility>

#include "plugin/views/system_forms.h"
#include "sdk/plugin.h"
#include "base/text.h"

namespace localsend {
namespace {

using base::Json;

// Brings the plug-in's own view up in the launcher.
std::vector<Json> openView(const std::string& keyword) { return {rendalo::setQueryEffect(keyword + " ")}; }

std::vector<Json> openFolder(const std::u16string& folder) { return {rendalo::openPathEffect(base::toUtf8(folder))}; }

// Why some files of a receive did not arrive, by the worst failure class.
std::string missingReason(const Wording& wording, std::int32_t failure) {
  switch (failure) {
    case 2:  // a fault on this side
      return wording.pick("（存不下：盘满了，或者文件写不进去）",
                          " (could not be saved: the disk is full, or the files could not be written)");
    case 1:  // a checksum that did not agree
      return wording.pick("（收到的内容和对方发的对不上）", " (what came is not what was sent)");
    default:
      return wording.pick("（对方取消了，或者网络断了）", " (cancelled, or the network dropped)");
  }
}

Toast incompleteToast(const Wording& wording, const ReceiveOutcome& outcome, const std::string& keyword) {
  const std::string saved = std::to_string(outcome.files.size());
  const std::string missing = std::to_string(outcome.missing);
  const std::string reason = missingReason(wording, outcome.failure);
  std::string text = wording.isChinese()
                         ? "收到 " + saved + " 个，" + missing + " 个没收完" + reason + "。没收完的已删除"
                         : saved + " arrived, " + missing + " did not" + reason + ". The partial ones were deleted";
  bool showFolder = !outcome.files.empty() && openableFolder(outcome.folder);
  return Toast{toastTitle(wording.pick("没收完文件", "Not all files arrived"), outcome.sender.alias), std::move(text),
               showFolder ? openFolder(outcome.folder) : openView(keyword)};
}

// A notification about a send to a device, without a click.
Toast aboutSend(const Wording& wording, const SendOutcome& outcome, std::string_view zhWord, std::string_view enWord,
                std::string_view zhText, std::string_view enText) {
  return Toast{toastTitle(wording.pick(zhWord, enWord), outcome.device), wording.pick(zhText, enText), {}};
}

}  // namespace

std::optional<Toast> incomingRequestToast(const Wording& wording, const IncomingRequest& request,
                                          const std::string& keyword) {
  const std::string count = wording.countText(request.files.size());
  const std::string size = sizeText(request.totalSize);
  return Toast{toastTitle(wording.pick("想发给你 " + count, "Wants to send " + count), request.sender.alias),
               wording.pick("共 " + size + " · 点这里查看，2 分钟内不答就拒绝",
                            size + " · Click to see; declined after 2 minutes without an answer"),
               openView(keyword)};
}

std::optional<Toast> textMessageToast(const Wording& wording, const TextMessage& message, const std::string& keyword) {
  const std::string n = std::to_string(base::toWide(message.text).size());
  const std::string shownKeyword = base::trimSpace(keyword);
  return Toast{toastTitle(wording.pick("发来一段文字", "Sent you text"), message.sender.alias),
               wording.pick(n + " 个字 · 点这里在「" + shownKeyword + "」里查看，Enter 复制",
                            n + " characters · Click to see it in " + shownKeyword + "; Enter copies"),
               openView(keyword)};
}

std::optional<Toast> receiveOutcomeToast(const Wording& wording, const ReceiveOutcome& outcome,
                                         const std::string& keyword, const std::u16string& defaultFolder) {
  using Kind = ReceiveOutcome::Kind;
  const std::string& sender = outcome.sender.alias;
  const std::string label = wording.folderLabel(outcome.folder, defaultFolder);
  const std::string size = sizeText(outcome.bytes);
  switch (outcome.kind) {
    case Kind::done: {
      if (outcome.missing > 0) return incompleteToast(wording, outcome, keyword);
      const std::string count = wording.countText(outcome.files.size());
      bool openable = openableFolder(outcome.folder);
      std::string text =
          wording.isChinese()
              ? "共 " + size + "，存在「" + label + "」· " + (openable ? "点这里打开文件夹" : "点这里查看")
              : size + ", saved in " + label + " · " + (openable ? "Click to open the folder" : "Click to see");
      return Toast{toastTitle(wording.pick("收到了 " + count, "Received " + count), sender), std::move(text),
                   openable ? openFolder(outcome.folder) : openView(keyword)};
    }
    case Kind::unanswered:
      return Toast{toastTitle(wording.pick("没有接收文件", "Files declined"), sender),
                   wording.pick("2 分钟没有回答，已经拒绝了。要收的话，请对方再发一次",
                                "No answer in 2 minutes. Ask them to send again"),
                   {}};
    case Kind::cancelledThere:
      return Toast{toastTitle(wording.pick("对方取消了发送", "Cancelled by the sender"), sender),
                   wording.pick("没收完的文件已删除", "Partial files were deleted"),
                   {}};
    case Kind::incomplete:
      return incompleteToast(wording, outcome, keyword);
    case Kind::noSpace:
      return Toast{toastTitle(wording.pick("空间不够，没有接收", "Not enough space"), sender),
                   wording.pick("要 " + size + "，「" + label + "」所在的盘要留出这么多，再加 1 GB",
                                "They need " + size + " on the drive of " + label + ", plus 1 GB to spare"),
                   {}};
    case Kind::noFolder:
      return Toast{toastTitle(wording.pick("保存位置不可用，没有接收", "Save location unavailable"), sender),
                   wording.pick("「" + label + "」现在打不开（盘拔了，或者网络断了）· 点这里查看",
                                label + " cannot be reached now (a disk pulled out, a share gone) · Click to see"),
                   openView(keyword)};
    case Kind::declinedHere:
    case Kind::stoppedHere:
      break;
  }
  return std::nullopt;
}

std::optional<Toast> sendOutcomeToast(const Wording& wording, const SendOutcome& outcome, const std::string& keyword) {
  using Kind = SendOutcome::Kind;
  const std::string files = std::to_string(outcome.files);
  switch (outcome.kind) {
    case Kind::sent: {
      const std::string count = wording.countText(outcome.files);
      const std::string size = sizeText(outcome.bytes);
      return aboutSend(wording, outcome, "对方收下了 " + count, "Took " + count, "共 " + size, size);
    }
    case Kind::textDelivered:
      return aboutSend(wording, outcome, "对方收到了文字", "Got the text", "已经发过去了", "It was sent");
    case Kind::declined:
      return aboutSend(wording, outcome, "对方没有接收", "Declined", "对方点了拒绝", "They said no");
    case Kind::busy:
      return aboutSend(wording, outcome, "对方正忙", "Busy", "对方正在收别的文件，等一会儿再发",
                       "It is receiving something else; try again in a moment");
    case Kind::noAnswer:
      return aboutSend(wording, outcome, "对方没有回应", "No answer", "3 分钟没人点接收，已经不发了",
                       "Nobody accepted in 3 minutes, so it was not sent");
    case Kind::pinNotGiven:
      return aboutSend(wording, outcome, "没有发出", "Not sent", "对方要接收密码，没有输入",
                       "It wanted a PIN and none was typed");
    case Kind::tooManyPins:
      return aboutSend(wording, outcome, "密码错了太多次", "Too many wrong PINs",
                       "对方暂时不让这台电脑再试，等一会儿再发", "It will not let this PC try again for a while");
    case Kind::unreachable: {
      Toast toast = aboutSend(wording, outcome, "连不上", "Could not reach",
                              "对方还开着 LocalSend 吗？要和这台电脑连着同一个网络",
                              "Is LocalSend still open there, on the same network?");
      toast.click = openView(keyword);
      return toast;
    }
    case Kind::wrongDevice: {
      Toast toast = aboutSend(
          wording, outcome, "没有发出", "Not sent", "那个地址上现在是别的设备，为了安全没有发。再找一次设备试试",
          "Another device is at that address now, so nothing was sent, to be safe. Look for devices again");
      toast.click = openView(keyword);
      return toast;
    }
    case Kind::interrupted: {
      Toast toast = aboutSend(wording, outcome, "没发完", "Not all sent",
                              "发了 " + files + " 个就断了（对方取消了，或者网络断了）",
                              files + " went, then it stopped (cancelled there, or the network dropped)");
      toast.click = openView(keyword);
      return toast;
    }
    case Kind::nothingToSend:
      // Nobody to name: the send never found anything to offer.
      return Toast{wording.pick("没有可发的文件", "Nothing to send"),
                   wording.pick("选的文件夹是空的，或者文件已经不在了；一次最多 10,000 个文件",
                                "The folders are empty or the files are gone; at most 10,000 files at a time"),
                   {}};
    case Kind::tooSoon:
      if (outcome.text) {
        return aboutSend(wording, outcome, "对方刚收到过文字", "Just got a text", "等几秒再发",
                         "Send again in a few seconds");
      }
      return aboutSend(wording, outcome, "对方刚拒绝过", "Just said no", "等一会儿再发", "Send again in a moment");
    case Kind::noRoom:
      return aboutSend(wording, outcome, "对方存不下", "No room there", "对方的空间不够，或者保存位置不可用",
                       "Not enough space there, or where it saves cannot be reached");
    case Kind::tooManyFiles:
      return aboutSend(wording, outcome, "对方一次收不了这么多文件", "Too many files at once", "分几次发",
                       "Send them in a few goes");
    case Kind::cancelled:
      break;
  }
  return std::nullopt;
}

}  // namespace localsend
