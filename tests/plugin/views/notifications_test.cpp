// The notification of every engine event in both languages: its exact title, text and
// the effects a click runs, or no notification at all. A receive's outcome names its
// folder, which differs by system: see the _posix and _win tests.
#include "plugin/views/notifications.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "tests/plugin/views/toast_expectations.h"

namespace {

using localsend::IncomingRequest;
using localsend::SendOutcome;
using localsend::TextMessage;
using localsend::Toast;
using localsend::Wording;
using localsend_testing::Expected;
using localsend_testing::expectToast;
using localsend_testing::kKeyword;
using localsend_testing::kNoClick;
using localsend_testing::kOpenView;

// The alias arrives with a space before it and a line feed after it, and the title must show a
// bare "Phone". The locale "zh-CN" has to select the same Chinese wording that plain "zh" does in
// the other tests.
TEST(Notifications, IncomingRequestAsksToLookInTheView) {
  IncomingRequest request;
  request.sender.alias = " Phone\n";
  // Three default entries are enough, since the notification shows how many files there are and
  // takes the size from totalSize instead of adding up the entries.
  request.files.resize(3);
  // 1536 bytes are 1.5 KB, shown rounded to a whole "2 KB".
  request.totalSize = 1536;
  struct Case {
    const char* locale;
    Expected expected;
  };
  const Case cases[] = {
      {"en",
       {"Wants to send 3 files · Phone", "2 KB · Click to see; declined after 2 minutes without an answer", kOpenView}},
      {"zh-CN", {"想发给你 3 个文件 · Phone", "共 2 KB · 点这里查看，2 分钟内不答就拒绝", kOpenView}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    expectToast(localsend::incomingRequestToast(Wording(c.locale), request, kKeyword), c.expected);
  }
}

// The count is of UTF-16 units: "hi " gives 3, the emoji 2 and the Chinese character 1, together
// 6, where counting code points would give 5.
TEST(Notifications, TextMessageCountsUtf16UnitsAndNamesTheTrimmedKeyword) {
  TextMessage message;
  message.sender.alias = "Phone";
  message.text = "hi \U0001F600中";  // a surrogate pair counts as two
  struct Case {
    const char* locale;
    std::string keyword;
    Expected expected;
  };
  // The last case separates the keyword shown from the keyword used. The text names it trimmed, as
  // "ls", but the click sets the query to the keyword as configured plus one space, so " ls\t"
  // becomes " ls\t " with its own white space kept.
  const Case cases[] = {
      {"en", "ls", {"Sent you text · Phone", "6 characters · Click to see it in ls; Enter copies", kOpenView}},
      {"zh", "ls", {"发来一段文字 · Phone", "6 个字 · 点这里在「ls」里查看，Enter 复制", kOpenView}},
      {"en",
       " ls\t",
       {"Sent you text · Phone", "6 characters · Click to see it in ls; Enter copies",
        R"([{"text":" ls\t ","type":"setQuery"}])"}},
  };
  for (const Case& c : cases) {
    // The quotes make white space around the keyword visible in a failure message. The inner
    // parentheses are needed: they build a std::string first, where c.locale + " '" would try to
    // add two pointers and not compile.
    SCOPED_TRACE(c.locale + (" '" + c.keyword + "'"));
    expectToast(localsend::textMessageToast(Wording(c.locale), message, c.keyword), c.expected);
  }
}

// Runs the kinds through both languages with the same device, file count and size, so a difference
// between two notifications comes from the kind, the language or the text flag. The click shows
// the view just for unreachable, wrongDevice and interrupted; the other notifications have no
// click.
TEST(Notifications, SendOutcomeForEveryKind) {
  using Kind = SendOutcome::Kind;
  struct Case {
    const char* locale;
    Kind kind;
    // Whether a text was sent rather than files. It changes the message for tooSoon: true says the
    // device just got a text, false says it just said no, and the advice on when to retry differs
    // as well.
    bool text;
    Expected expected;
  };
  // A cancelled send gives no notification, and neither do the values just outside the enum at
  // both ends, kKindCount and -1. The title for nothingToSend leaves out the device, because the
  // fault lies in what was chosen here and not in the other side.
  const Case cases[] = {
      {"en", Kind::sent, false, {"Took 3 files · Laptop", "2 KB", kNoClick}},
      {"zh", Kind::sent, false, {"对方收下了 3 个文件 · Laptop", "共 2 KB", kNoClick}},
      {"en", Kind::textDelivered, true, {"Got the text · Laptop", "It was sent", kNoClick}},
      {"zh", Kind::textDelivered, true, {"对方收到了文字 · Laptop", "已经发过去了", kNoClick}},
      {"en", Kind::declined, false, {"Declined · Laptop", "They said no", kNoClick}},
      {"zh", Kind::declined, false, {"对方没有接收 · Laptop", "对方点了拒绝", kNoClick}},
      {"en", Kind::busy, false, {"Busy · Laptop", "It is receiving something else; try again in a moment", kNoClick}},
      {"zh", Kind::busy, false, {"对方正忙 · Laptop", "对方正在收别的文件，等一会儿再发", kNoClick}},
      {"en",
       Kind::noAnswer,
       false,
       {"No answer · Laptop", "Nobody accepted in 3 minutes, so it was not sent", kNoClick}},
      {"zh", Kind::noAnswer, false, {"对方没有回应 · Laptop", "3 分钟没人点接收，已经不发了", kNoClick}},
      {"en", Kind::pinNotGiven, false, {"Not sent · Laptop", "It wanted a PIN and none was typed", kNoClick}},
      {"zh", Kind::pinNotGiven, false, {"没有发出 · Laptop", "对方要接收密码，没有输入", kNoClick}},
      {"en",
       Kind::tooManyPins,
       false,
       {"Too many wrong PINs · Laptop", "It will not let this PC try again for a while", kNoClick}},
      {"zh", Kind::tooManyPins, false, {"密码错了太多次 · Laptop", "对方暂时不让这台电脑再试，等一会儿再发", kNoClick}},
      {"en",
       Kind::unreachable,
       false,
       {"Could not reach · Laptop", "Is LocalSend still open there, on the same network?", kOpenView}},
      {"zh",
       Kind::unreachable,
       false,
       {"连不上 · Laptop", "对方还开着 LocalSend 吗？要和这台电脑连着同一个网络", kOpenView}},
      {"en",
       Kind::wrongDevice,
       false,
       {"Not sent · Laptop",
        "Another device is at that address now, so nothing was sent, to be safe. Look for devices "
        "again",
        kOpenView}},
      {"zh",
       Kind::wrongDevice,
       false,
       {"没有发出 · Laptop", "那个地址上现在是别的设备，为了安全没有发。再找一次设备试试", kOpenView}},
      {"en",
       Kind::interrupted,
       false,
       {"Not all sent · Laptop", "3 went, then it stopped (cancelled there, or the network dropped)", kOpenView}},
      {"zh", Kind::interrupted, false, {"没发完 · Laptop", "发了 3 个就断了（对方取消了，或者网络断了）", kOpenView}},
      {"en", Kind::cancelled, false, {}},
      {"zh", Kind::cancelled, false, {}},
      {"en",
       Kind::nothingToSend,
       false,
       {"Nothing to send", "The folders are empty or the files are gone; at most 10,000 files at a time", kNoClick}},
      {"zh",
       Kind::nothingToSend,
       false,
       {"没有可发的文件", "选的文件夹是空的，或者文件已经不在了；一次最多 10,000 个文件", kNoClick}},
      {"en", Kind::tooSoon, true, {"Just got a text · Laptop", "Send again in a few seconds", kNoClick}},
      {"zh", Kind::tooSoon, true, {"对方刚收到过文字 · Laptop", "等几秒再发", kNoClick}},
      {"en", Kind::tooSoon, false, {"Just said no · Laptop", "Send again in a moment", kNoClick}},
      {"zh", Kind::tooSoon, false, {"对方刚拒绝过 · Laptop", "等一会儿再发", kNoClick}},
      {"en",
       Kind::noRoom,
       false,
       {"No room there · Laptop", "Not enough space there, or where it saves cannot be reached", kNoClick}},
      {"zh", Kind::noRoom, false, {"对方存不下 · Laptop", "对方的空间不够，或者保存位置不可用", kNoClick}},
      {"en", Kind::tooManyFiles, false, {"Too many files at once · Laptop", "Send them in a few goes", kNoClick}},
      {"zh", Kind::tooManyFiles, false, {"对方一次收不了这么多文件 · Laptop", "分几次发", kNoClick}},
      {"en", static_cast<Kind>(SendOutcome::kKindCount), false, {}},
      {"zh", static_cast<Kind>(-1), false, {}},
  };
  for (const Case& c : cases) {
    // The kind is traced as a number, which also works for the two values that have no enumerator.
    // The ending "text" or "files" tells the two tooSoon cases of one language apart.
    SCOPED_TRACE(std::string(c.locale) + " kind " + std::to_string(static_cast<int>(c.kind)) +
                 (c.text ? " text" : " files"));
    SendOutcome outcome;
    outcome.kind = c.kind;
    outcome.text = c.text;
    outcome.device = "Laptop";
    // Appears as "Took 3 files" when sent and as "3 went, then it stopped" when interrupted, so
    // for an interrupted send it is read as the files that got through.
    outcome.files = 3;
    // Exactly 2 KB, and shown just for the kind sent; the other messages leave the size out.
    outcome.bytes = 2048;
    expectToast(localsend::sendOutcomeToast(Wording(c.locale), outcome, kKeyword), c.expected);
  }
}

// The limit is 20 characters of the name. "Living room computer" is exactly 20, so the final "1"
// is cut and an ellipsis put in its place. The status in front of the name does not count towards
// the limit.
TEST(Notifications, TitleShortensALongAlias) {
  SendOutcome outcome;
  outcome.kind = SendOutcome::Kind::declined;
  outcome.device = "Living room computer1";  // 21 characters
  std::optional<Toast> toast = localsend::sendOutcomeToast(Wording("en"), outcome, kKeyword);
  // Stops the test when there is no notification, since reading through an empty optional on the
  // next line would be undefined behaviour.
  ASSERT_TRUE(toast.has_value());
  EXPECT_EQ(toast->title, "Declined · Living room computer…");
}

}  // namespace
