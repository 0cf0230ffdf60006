// The notification of every engine event in both languages: its exact title, text and
// the effects a click runs, or no notification at all.
#include "plugin/views/notifications.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/json.h"
#include "sdk/text.h"

namespace {

using localsend::IncomingRequest;
using localsend::ReceiveOutcome;
using localsend::SendOutcome;
using localsend::TextMessage;
using localsend::Toast;
using localsend::Wording;

const std::string kKeyword = "ls";
const std::u16string kDefaultFolder = u"/home/ana/Downloads";
constexpr const char* kOpenView = R"([{"text":"ls ","type":"setQuery"}])";
constexpr const char* kNoClick = "[]";

// What one event must show; a null title means no notification.
struct Expected {
  const char* title;
  const char* text;
  std::string click;
};

void expectToast(const std::optional<Toast>& toast, const Expected& expected) {
  if (expected.title == nullptr) {
    EXPECT_FALSE(toast.has_value()) << "unexpected notification: " << toast->title;
    return;
  }
  ASSERT_TRUE(toast.has_value());
  EXPECT_EQ(toast->title, expected.title);
  EXPECT_EQ(toast->text, expected.text);
  EXPECT_EQ(rendalo::Json(toast->click).dump(), expected.click);
}

TEST(Notifications, IncomingRequestAsksToLookInTheView) {
  IncomingRequest request;
  request.sender.alias = " Phone\n";
  request.files.resize(3);
  request.totalSize = 1536;
  struct Case {
    const char* locale;
    Expected expected;
  };
  const Case cases[] = {
      {"en",
       {"Wants to send 3 files · Phone",
        "2 KB · Click to see; declined after 2 minutes without an answer", kOpenView}},
      {"zh-CN",
       {"想发给你 3 个文件 · Phone", "共 2 KB · 点这里查看，2 分钟内不答就拒绝", kOpenView}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    expectToast(localsend::incomingRequestToast(Wording(c.locale), request, kKeyword), c.expected);
  }
}

TEST(Notifications, TextMessageCountsUtf16UnitsAndNamesTheTrimmedKeyword) {
  TextMessage message;
  message.sender.alias = "Phone";
  message.text = "hi \U0001F600中";  // a surrogate pair counts as two
  struct Case {
    const char* locale;
    std::string keyword;
    Expected expected;
  };
  const Case cases[] = {
      {"en", "ls",
       {"Sent you text · Phone", "6 characters · Click to see it in ls; Enter copies", kOpenView}},
      {"zh", "ls",
       {"发来一段文字 · Phone", "6 个字 · 点这里在「ls」里查看，Enter 复制", kOpenView}},
      {"en", " ls\t",
       {"Sent you text · Phone", "6 characters · Click to see it in ls; Enter copies",
        R"([{"text":" ls\t ","type":"setQuery"}])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + (" '" + c.keyword + "'"));
    expectToast(localsend::textMessageToast(Wording(c.locale), message, c.keyword), c.expected);
  }
}

TEST(Notifications, ReceiveOutcomeForEveryKind) {
  using Kind = ReceiveOutcome::Kind;
  struct Case {
    const char* what;
    const char* locale;
    Kind kind;
    std::u16string folder;
    std::size_t saved;
    std::int32_t missing;
    std::int32_t failure;
    std::uint64_t bytes;
    Expected expected;
  };
  const std::string openDownloads = R"([{"path":"/home/ana/Downloads","type":"open"}])";
  const std::string openPhotos = R"([{"path":"/mnt/照片","type":"open"}])";
  const Case cases[] = {
      {"done in the default folder", "en", Kind::done, kDefaultFolder, 2, 0, 0, 1048576,
       {"Received 2 files · Phone", "1.0 MB, saved in Downloads · Click to open the folder",
        openDownloads}},
      {"done in the default folder", "zh", Kind::done, kDefaultFolder, 2, 0, 0, 1048576,
       {"收到了 2 个文件 · Phone", "共 1.0 MB，存在「下载」· 点这里打开文件夹", openDownloads}},
      {"done in a folder of its own", "en", Kind::done, u"/mnt/照片", 1, 0, 0, 10,
       {"Received 1 file · Phone", "10 B, saved in 照片 · Click to open the folder", openPhotos}},
      {"done on a network share", "en", Kind::done, u"//nas/share/in", 1, 0, 0, 10,
       {"Received 1 file · Phone", "10 B, saved in in · Click to see", kOpenView}},
      {"done on a network share", "zh", Kind::done, u"//nas/share/in", 1, 0, 0, 10,
       {"收到了 1 个文件 · Phone", "共 10 B，存在「in」· 点这里查看", kOpenView}},
      {"done with a file missing", "en", Kind::done, kDefaultFolder, 2, 1, 0, 10,
       {"Not all files arrived · Phone",
        "2 arrived, 1 did not (cancelled, or the network dropped). The partial ones were deleted",
        openDownloads}},
      {"declined here", "en", Kind::declinedHere, kDefaultFolder, 0, 0, 0, 10, {}},
      {"declined here", "zh", Kind::declinedHere, kDefaultFolder, 0, 0, 0, 10, {}},
      {"unanswered", "en", Kind::unanswered, kDefaultFolder, 0, 0, 0, 10,
       {"Files declined · Phone", "No answer in 2 minutes. Ask them to send again", kNoClick}},
      {"unanswered", "zh", Kind::unanswered, kDefaultFolder, 0, 0, 0, 10,
       {"没有接收文件 · Phone", "2 分钟没有回答，已经拒绝了。要收的话，请对方再发一次", kNoClick}},
      {"cancelled there", "en", Kind::cancelledThere, kDefaultFolder, 0, 0, 0, 10,
       {"Cancelled by the sender · Phone", "Partial files were deleted", kNoClick}},
      {"cancelled there", "zh", Kind::cancelledThere, kDefaultFolder, 0, 0, 0, 10,
       {"对方取消了发送 · Phone", "没收完的文件已删除", kNoClick}},
      {"stopped here", "en", Kind::stoppedHere, kDefaultFolder, 1, 1, 0, 10, {}},
      {"stopped here", "zh", Kind::stoppedHere, kDefaultFolder, 1, 1, 0, 10, {}},
      {"incomplete, fault here", "en", Kind::incomplete, kDefaultFolder, 3, 2, 2, 10,
       {"Not all files arrived · Phone",
        "3 arrived, 2 did not (could not be saved: the disk is full, or the files could not be "
        "written). The partial ones were deleted",
        openDownloads}},
      {"incomplete, fault here", "zh", Kind::incomplete, kDefaultFolder, 3, 2, 2, 10,
       {"没收完文件 · Phone",
        "收到 3 个，2 个没收完（存不下：盘满了，或者文件写不进去）。没收完的已删除", openDownloads}},
      {"incomplete, checksum", "en", Kind::incomplete, kDefaultFolder, 1, 1, 1, 10,
       {"Not all files arrived · Phone",
        "1 arrived, 1 did not (what came is not what was sent). The partial ones were deleted",
        openDownloads}},
      {"incomplete, checksum", "zh", Kind::incomplete, kDefaultFolder, 1, 1, 1, 10,
       {"没收完文件 · Phone",
        "收到 1 个，1 个没收完（收到的内容和对方发的对不上）。没收完的已删除", openDownloads}},
      {"incomplete, nothing saved", "en", Kind::incomplete, kDefaultFolder, 0, 4, 3, 10,
       {"Not all files arrived · Phone",
        "0 arrived, 4 did not (cancelled, or the network dropped). The partial ones were deleted",
        kOpenView}},
      {"incomplete, nothing saved", "zh", Kind::incomplete, kDefaultFolder, 0, 4, 0, 10,
       {"没收完文件 · Phone",
        "收到 0 个，4 个没收完（对方取消了，或者网络断了）。没收完的已删除", kOpenView}},
      {"incomplete on a network share", "en", Kind::incomplete, u"//nas/share", 1, 1, 0, 10,
       {"Not all files arrived · Phone",
        "1 arrived, 1 did not (cancelled, or the network dropped). The partial ones were deleted",
        kOpenView}},
      {"no space", "en", Kind::noSpace, u"/mnt/data/in/", 0, 0, 0, 1073741824,
       {"Not enough space · Phone", "They need 1.00 GB on the drive of in, plus 1 GB to spare",
        kNoClick}},
      {"no space", "zh", Kind::noSpace, u"/mnt/data/in/", 0, 0, 0, 1073741824,
       {"空间不够，没有接收 · Phone", "要 1.00 GB，「in」所在的盘要留出这么多，再加 1 GB",
        kNoClick}},
      {"no folder", "en", Kind::noFolder, u"/media/usb/in", 0, 0, 0, 10,
       {"Save location unavailable · Phone",
        "in cannot be reached now (a disk pulled out, a share gone) · Click to see", kOpenView}},
      {"no folder", "zh", Kind::noFolder, u"/media/usb/in", 0, 0, 0, 10,
       {"保存位置不可用，没有接收 · Phone",
        "「in」现在打不开（盘拔了，或者网络断了）· 点这里查看", kOpenView}},
      {"unknown kind", "en", static_cast<Kind>(8), kDefaultFolder, 1, 0, 0, 10, {}},
      {"unknown kind", "zh", static_cast<Kind>(-1), kDefaultFolder, 1, 0, 0, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.what);
    ReceiveOutcome outcome;
    outcome.kind = c.kind;
    outcome.sender.alias = "Phone";
    outcome.folder = c.folder;
    outcome.files.assign(c.saved, c.folder + u"/a.jpg");
    outcome.missing = c.missing;
    outcome.failure = c.failure;
    outcome.bytes = c.bytes;
    expectToast(
        localsend::receiveOutcomeToast(Wording(c.locale), outcome, kKeyword, kDefaultFolder),
        c.expected);
  }
}

TEST(Notifications, SendOutcomeForEveryKind) {
  using Kind = SendOutcome::Kind;
  struct Case {
    const char* locale;
    Kind kind;
    bool text;
    Expected expected;
  };
  const Case cases[] = {
      {"en", Kind::sent, false, {"Took 3 files · Laptop", "2 KB", kNoClick}},
      {"zh", Kind::sent, false, {"对方收下了 3 个文件 · Laptop", "共 2 KB", kNoClick}},
      {"en", Kind::textDelivered, true, {"Got the text · Laptop", "It was sent", kNoClick}},
      {"zh", Kind::textDelivered, true, {"对方收到了文字 · Laptop", "已经发过去了", kNoClick}},
      {"en", Kind::declined, false, {"Declined · Laptop", "They said no", kNoClick}},
      {"zh", Kind::declined, false, {"对方没有接收 · Laptop", "对方点了拒绝", kNoClick}},
      {"en", Kind::busy, false,
       {"Busy · Laptop", "It is receiving something else; try again in a moment", kNoClick}},
      {"zh", Kind::busy, false,
       {"对方正忙 · Laptop", "对方正在收别的文件，等一会儿再发", kNoClick}},
      {"en", Kind::noAnswer, false,
       {"No answer · Laptop", "Nobody accepted in 3 minutes, so it was not sent", kNoClick}},
      {"zh", Kind::noAnswer, false,
       {"对方没有回应 · Laptop", "3 分钟没人点接收，已经不发了", kNoClick}},
      {"en", Kind::pinNotGiven, false,
       {"Not sent · Laptop", "It wanted a PIN and none was typed", kNoClick}},
      {"zh", Kind::pinNotGiven, false, {"没有发出 · Laptop", "对方要接收密码，没有输入", kNoClick}},
      {"en", Kind::tooManyPins, false,
       {"Too many wrong PINs · Laptop", "It will not let this PC try again for a while", kNoClick}},
      {"zh", Kind::tooManyPins, false,
       {"密码错了太多次 · Laptop", "对方暂时不让这台电脑再试，等一会儿再发", kNoClick}},
      {"en", Kind::unreachable, false,
       {"Could not reach · Laptop", "Is LocalSend still open there, on the same network?",
        kOpenView}},
      {"zh", Kind::unreachable, false,
       {"连不上 · Laptop", "对方还开着 LocalSend 吗？要和这台电脑连着同一个网络", kOpenView}},
      {"en", Kind::wrongDevice, false,
       {"Not sent · Laptop",
        "Another device is at that address now, so nothing was sent, to be safe. Look for devices "
        "again",
        kOpenView}},
      {"zh", Kind::wrongDevice, false,
       {"没有发出 · Laptop", "那个地址上现在是别的设备，为了安全没有发。再找一次设备试试",
        kOpenView}},
      {"en", Kind::interrupted, false,
       {"Not all sent · Laptop",
        "3 went, then it stopped (cancelled there, or the network dropped)", kOpenView}},
      {"zh", Kind::interrupted, false,
       {"没发完 · Laptop", "发了 3 个就断了（对方取消了，或者网络断了）", kOpenView}},
      {"en", Kind::cancelled, false, {}},
      {"zh", Kind::cancelled, false, {}},
      {"en", Kind::nothingToSend, false,
       {"Nothing to send",
        "The folders are empty or the files are gone; at most 10,000 files at a time", kNoClick}},
      {"zh", Kind::nothingToSend, false,
       {"没有可发的文件", "选的文件夹是空的，或者文件已经不在了；一次最多 10,000 个文件",
        kNoClick}},
      {"en", Kind::tooSoon, true,
       {"Just got a text · Laptop", "Send again in a few seconds", kNoClick}},
      {"zh", Kind::tooSoon, true, {"对方刚收到过文字 · Laptop", "等几秒再发", kNoClick}},
      {"en", Kind::tooSoon, false, {"Just said no · Laptop", "Send again in a moment", kNoClick}},
      {"zh", Kind::tooSoon, false, {"对方刚拒绝过 · Laptop", "等一会儿再发", kNoClick}},
      {"en", Kind::noRoom, false,
       {"No room there · Laptop", "Not enough space there, or where it saves cannot be reached",
        kNoClick}},
      {"zh", Kind::noRoom, false,
       {"对方存不下 · Laptop", "对方的空间不够，或者保存位置不可用", kNoClick}},
      {"en", Kind::tooManyFiles, false,
       {"Too many files at once · Laptop", "Send them in a few goes", kNoClick}},
      {"zh", Kind::tooManyFiles, false,
       {"对方一次收不了这么多文件 · Laptop", "分几次发", kNoClick}},
      {"en", static_cast<Kind>(SendOutcome::kKindCount), false, {}},
      {"zh", static_cast<Kind>(-1), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " kind " + std::to_string(static_cast<int>(c.kind)) +
                 (c.text ? " text" : " files"));
    SendOutcome outcome;
    outcome.kind = c.kind;
    outcome.text = c.text;
    outcome.device = "Laptop";
    outcome.files = 3;
    outcome.bytes = 2048;
    expectToast(localsend::sendOutcomeToast(Wording(c.locale), outcome, kKeyword), c.expected);
  }
}

TEST(Notifications, TitleShortensALongAlias) {
  SendOutcome outcome;
  outcome.kind = SendOutcome::Kind::declined;
  outcome.device = "Living room computer1";  // 21 characters
  std::optional<Toast> toast = localsend::sendOutcomeToast(Wording("en"), outcome, kKeyword);
  ASSERT_TRUE(toast.has_value());
  EXPECT_EQ(toast->title, "Declined · Living room computer…");
}

TEST(Notifications, OpenableFolderIsAnAbsolutePathButNotAShare) {
  struct Case {
    std::u16string path;
    bool openable;
  };
  const Case cases[] = {
      {u"/home/ana/Downloads", true},
      {u"/", true},
      {u"/mnt/a:b", true},
      {u"//server/share", false},
      {u"\\\\server\\share", false},
      {u"relative/in", false},
      {u"C:\\Users\\ana", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localsend::openableFolder(c.path), c.openable) << rendalo::toUtf8(c.path);
  }
}

}  // namespace
