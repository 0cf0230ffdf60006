// Receive outcomes on Linux: a folder is openable when it is an absolute path that
// is not a "//server/share" network share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/views/notifications.h"
#include "plugin/views/system_forms.h"
#include "base/text.h"
#include "tests/plugin/views/toast_expectations.h"

namespace {

using localsend::ReceiveOutcome;
using localsend::Wording;
using localsend_testing::Expected;
using localsend_testing::expectToast;
using localsend_testing::kKeyword;
using localsend_testing::kNoClick;
using localsend_testing::kOpenView;

// Handed to receiveOutcomeToast as the default folder. An outcome saved there is named by a
// translated word, "下载" in Chinese, where another folder is named by the last part of its path.
const std::u16string kDefaultFolder = u"/home/ana/Downloads";

// Turns one outcome per case into a notification and compares title, text and click. An empty
// Expected stands for no notification: declining or stopping here is the user's own act, and a
// kind outside the enum gives nothing rather than a wrong message.
TEST(Notifications, ReceiveOutcomeForEveryKind) {
  using Kind = ReceiveOutcome::Kind;
  struct Case {
    const char* what;
    const char* locale;
    Kind kind;
    std::u16string folder;
    // How many files arrived. It is the count shown, and for an incomplete receive it also decides
    // the click: with 0 saved the click shows the view even though the folder could be opened.
    std::size_t saved;
    // Files that did not arrive. One is enough to turn a done outcome into "Not all files
    // arrived": 2 saved and 1 missing reads "2 arrived, 1 did not".
    std::int32_t missing;
    // Picks the reason given for missing files: 1 says the content does not match what was sent, 2
    // says it could not be saved, and both 0 and 3 fall back to cancelled or network dropped.
    std::int32_t failure;
    // Shown as a size whose precision depends on the unit: 10 gives "10 B", 1048576 gives "1.0 MB"
    // and 1073741824 gives "1.00 GB".
    std::uint64_t bytes;
    Expected expected;
  };
  // The effects a click should run, as JSON. The path is the outcome's folder turned from UTF-16
  // into UTF-8, so the Chinese folder name below stands unescaped.
  const std::string openDownloads = R"([{"path":"/home/ana/Downloads","type":"open"}])";
  const std::string openPhotos = R"([{"path":"/mnt/照片","type":"open"}])";
  // The click follows from kind and folder. A done receive opens its folder, or shows the view
  // when the folder is a share; an incomplete one does the same if something was saved. A missing
  // folder leads to the view, while unanswered, cancelled there and no space have no click. A
  // trailing separator does not disturb the folder's name: "/mnt/data/in/" is shown as "in".
  const Case cases[] = {
      {"done in the default folder",
       "en",
       Kind::done,
       kDefaultFolder,
       2,
       0,
       0,
       1048576,
       {"Received 2 files · Phone", "1.0 MB, saved in Downloads · Click to open the folder", openDownloads}},
      {"done in the default folder",
       "zh",
       Kind::done,
       kDefaultFolder,
       2,
       0,
       0,
       1048576,
       {"收到了 2 个文件 · Phone", "共 1.0 MB，存在「下载」· 点这里打开文件夹", openDownloads}},
      {"done in a folder of its own",
       "en",
       Kind::done,
       u"/mnt/照片",
       1,
       0,
       0,
       10,
       {"Received 1 file · Phone", "10 B, saved in 照片 · Click to open the folder", openPhotos}},
      {"done on a network share",
       "en",
       Kind::done,
       u"//nas/share/in",
       1,
       0,
       0,
       10,
       {"Received 1 file · Phone", "10 B, saved in in · Click to see", kOpenView}},
      {"done on a network share",
       "zh",
       Kind::done,
       u"//nas/share/in",
       1,
       0,
       0,
       10,
       {"收到了 1 个文件 · Phone", "共 10 B，存在「in」· 点这里查看", kOpenView}},
      {"done with a file missing",
       "en",
       Kind::done,
       kDefaultFolder,
       2,
       1,
       0,
       10,
       {"Not all files arrived · Phone",
        "2 arrived, 1 did not (cancelled, or the network dropped). The partial ones were deleted", openDownloads}},
      {"declined here", "en", Kind::declinedHere, kDefaultFolder, 0, 0, 0, 10, {}},
      {"declined here", "zh", Kind::declinedHere, kDefaultFolder, 0, 0, 0, 10, {}},
      {"unanswered",
       "en",
       Kind::unanswered,
       kDefaultFolder,
       0,
       0,
       0,
       10,
       {"Files declined · Phone", "No answer in 2 minutes. Ask them to send again", kNoClick}},
      {"unanswered",
       "zh",
       Kind::unanswered,
       kDefaultFolder,
       0,
       0,
       0,
       10,
       {"没有接收文件 · Phone", "2 分钟没有回答，已经拒绝了。要收的话，请对方再发一次", kNoClick}},
      {"cancelled there",
       "en",
       Kind::cancelledThere,
       kDefaultFolder,
       0,
       0,
       0,
       10,
       {"Cancelled by the sender · Phone", "Partial files were deleted", kNoClick}},
      {"cancelled there",
       "zh",
       Kind::cancelledThere,
       kDefaultFolder,
       0,
       0,
       0,
       10,
       {"对方取消了发送 · Phone", "没收完的文件已删除", kNoClick}},
      {"stopped here", "en", Kind::stoppedHere, kDefaultFolder, 1, 1, 0, 10, {}},
      {"stopped here", "zh", Kind::stoppedHere, kDefaultFolder, 1, 1, 0, 10, {}},
      {"incomplete, fault here",
       "en",
       Kind::incomplete,
       kDefaultFolder,
       3,
       2,
       2,
       10,
       {"Not all files arrived · Phone",
        "3 arrived, 2 did not (could not be saved: the disk is full, or the files could not be "
        "written). The partial ones were deleted",
        openDownloads}},
      {"incomplete, fault here",
       "zh",
       Kind::incomplete,
       kDefaultFolder,
       3,
       2,
       2,
       10,
       {"没收完文件 · Phone", "收到 3 个，2 个没收完（存不下：盘满了，或者文件写不进去）。没收完的已删除",
        openDownloads}},
      {"incomplete, checksum",
       "en",
       Kind::incomplete,
       kDefaultFolder,
       1,
       1,
       1,
       10,
       {"Not all files arrived · Phone",
        "1 arrived, 1 did not (what came is not what was sent). The partial ones were deleted", openDownloads}},
      {"incomplete, checksum",
       "zh",
       Kind::incomplete,
       kDefaultFolder,
       1,
       1,
       1,
       10,
       {"没收完文件 · Phone", "收到 1 个，1 个没收完（收到的内容和对方发的对不上）。没收完的已删除", openDownloads}},
      {"incomplete, nothing saved",
       "en",
       Kind::incomplete,
       kDefaultFolder,
       0,
       4,
       3,
       10,
       {"Not all files arrived · Phone",
        "0 arrived, 4 did not (cancelled, or the network dropped). The partial ones were deleted", kOpenView}},
      {"incomplete, nothing saved",
       "zh",
       Kind::incomplete,
       kDefaultFolder,
       0,
       4,
       0,
       10,
       {"没收完文件 · Phone", "收到 0 个，4 个没收完（对方取消了，或者网络断了）。没收完的已删除", kOpenView}},
      {"incomplete on a network share",
       "en",
       Kind::incomplete,
       u"//nas/share",
       1,
       1,
       0,
       10,
       {"Not all files arrived · Phone",
        "1 arrived, 1 did not (cancelled, or the network dropped). The partial ones were deleted", kOpenView}},
      {"no space",
       "en",
       Kind::noSpace,
       u"/mnt/data/in/",
       0,
       0,
       0,
       1073741824,
       {"Not enough space · Phone", "They need 1.00 GB on the drive of in, plus 1 GB to spare", kNoClick}},
      {"no space",
       "zh",
       Kind::noSpace,
       u"/mnt/data/in/",
       0,
       0,
       0,
       1073741824,
       {"空间不够，没有接收 · Phone", "要 1.00 GB，「in」所在的盘要留出这么多，再加 1 GB", kNoClick}},
      {"no folder",
       "en",
       Kind::noFolder,
       u"/media/usb/in",
       0,
       0,
       0,
       10,
       {"Save location unavailable · Phone",
        "in cannot be reached now (a disk pulled out, a share gone) · Click to see", kOpenView}},
      {"no folder",
       "zh",
       Kind::noFolder,
       u"/media/usb/in",
       0,
       0,
       0,
       10,
       {"保存位置不可用，没有接收 · Phone", "「in」现在打不开（盘拔了，或者网络断了）· 点这里查看", kOpenView}},
      {"unknown kind", "en", static_cast<Kind>(8), kDefaultFolder, 1, 0, 0, 10, {}},
      {"unknown kind", "zh", static_cast<Kind>(-1), kDefaultFolder, 1, 0, 0, 10, {}},
  };
  for (const Case& c : cases) {
    // The language goes in front because the same description is used for an English and a Chinese
    // case.
    SCOPED_TRACE(std::string(c.locale) + " " + c.what);
    // Made anew for each case, so no field can carry over from the one before.
    ReceiveOutcome outcome;
    outcome.kind = c.kind;
    outcome.sender.alias = "Phone";
    outcome.folder = c.folder;
    // Repeats one path as many times as files were saved. The notification shows their number and
    // not their names, so equal entries do no harm.
    outcome.files.assign(c.saved, c.folder + u"/a.jpg");
    outcome.missing = c.missing;
    outcome.failure = c.failure;
    outcome.bytes = c.bytes;
    // The default folder is passed apart from the outcome's own folder, so the function can tell
    // whether the two are the same place.
    expectToast(localsend::receiveOutcomeToast(Wording(c.locale), outcome, kKeyword, kDefaultFolder), c.expected);
  }
}

// The first character has to be a slash and the second must not be one. "/" alone passes, and a
// colon is an ordinary character here, so "/mnt/a:b" passes too. The backslash is no separator on
// Linux, which makes "\\\\server\\share" and "C:\\Users\\ana" relative names, and the empty path
// is refused.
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
    // The path is converted because a narrow output stream cannot print a UTF-16 string as text.
    EXPECT_EQ(localsend::openableFolder(c.path), c.openable) << base::toUtf8(c.path);
  }
}

}  // namespace
