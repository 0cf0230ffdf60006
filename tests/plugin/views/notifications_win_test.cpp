// Receive outcomes on Windows: a folder is openable when it begins with a drive letter,
// a colon and a separator and holds no further colon; a "\\server\share" share is not.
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
using localsend_testing::kOpenView;

// The default folder the outcomes are compared with. The comparison ignores letter case and a
// trailing separator, as the first case below shows.
const std::u16string kDefaultFolder = u"C:\\Users\\Ana\\Downloads";

TEST(NotificationsWin, AFolderOnADriveOpensAndAShareShowsTheView) {
  using Kind = ReceiveOutcome::Kind;
  struct Case {
    const char* what;
    const char* locale;
    Kind kind;
    std::u16string folder;
    std::size_t saved;
    std::int32_t missing;
    Expected expected;
  };
  // In a raw string the doubled backslashes stay doubled, which is the JSON escape for a single
  // one, so the path read back has single separators.
  const std::string openDownloads = R"([{"path":"C:\\Users\\Ana\\Downloads","type":"open"}])";
  const std::string openPhotos = R"([{"path":"D:/照片","type":"open"}])";
  // Both kinds of slash separate the parts of a path: "D:/照片" is named "照片". A drive's root has no
  // last part, so "E:\\" is named "E:" while the click still opens the full root path.
  const Case cases[] = {
      {"done in the default folder, its case differing",
       "en",
       Kind::done,
       u"c:\\users\\ana\\downloads\\",
       2,
       0,
       {"Received 2 files · Phone", "10 B, saved in Downloads · Click to open the folder",
        R"([{"path":"c:\\users\\ana\\downloads\\","type":"open"}])"}},
      {"done in the default folder",
       "zh",
       Kind::done,
       kDefaultFolder,
       2,
       0,
       {"收到了 2 个文件 · Phone", "共 10 B，存在「下载」· 点这里打开文件夹", openDownloads}},
      {"done in a folder with forward slashes",
       "en",
       Kind::done,
       u"D:/照片",
       1,
       0,
       {"Received 1 file · Phone", "10 B, saved in 照片 · Click to open the folder", openPhotos}},
      {"done at a drive's root",
       "en",
       Kind::done,
       u"E:\\",
       1,
       0,
       {"Received 1 file · Phone", "10 B, saved in E: · Click to open the folder",
        R"([{"path":"E:\\","type":"open"}])"}},
      {"done on a network share",
       "en",
       Kind::done,
       u"\\\\nas\\share\\in",
       1,
       0,
       {"Received 1 file · Phone", "10 B, saved in in · Click to see", kOpenView}},
      {"incomplete on a network share",
       "zh",
       Kind::incomplete,
       u"\\\\nas\\share",
       1,
       1,
       {"没收完文件 · Phone", "收到 1 个，1 个没收完（对方取消了，或者网络断了）。没收完的已删除", kOpenView}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.what);
    // The failure field keeps its default, since these cases vary the folder and not the reason;
    // the incomplete one expects the general "cancelled or network dropped" wording.
    ReceiveOutcome outcome;
    outcome.kind = c.kind;
    outcome.sender.alias = "Phone";
    outcome.folder = c.folder;
    // As many equal paths as files saved; their number is what reaches the notification.
    outcome.files.assign(c.saved, c.folder + u"\\a.jpg");
    outcome.missing = c.missing;
    outcome.bytes = 10;
    expectToast(localsend::receiveOutcomeToast(Wording(c.locale), outcome, kKeyword, kDefaultFolder), c.expected);
  }
}

// A separator must follow the colon because "C:in" is relative to the current folder of that
// drive, and "C:" alone names that current folder. "\\\\?\\C:\\in" is refused for its first
// character, although a drive letter comes later, and "1:\\in" because a digit is not a drive
// letter. Both cases of letter and both separators pass, as "d:/in" shows.
TEST(NotificationsWin, OpenableFolderIsOnADriveLetter) {
  struct Case {
    std::u16string path;
    bool openable;
  };
  const Case cases[] = {
      {u"C:\\Users\\Ana", true},
      {u"d:/in", true},
      {u"C:\\", true},
      {u"C:", false},
      {u"C:in", false},
      {u"C:\\a:b", false},
      {u"\\\\server\\share", false},
      {u"//server/share", false},
      {u"\\\\?\\C:\\in", false},
      {u"/home/ana", false},
      {u"1:\\in", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    // An expectation, so one wrong path does not hide the results of the paths after it.
    EXPECT_EQ(localsend::openableFolder(c.path), c.openable) << base::toUtf8(c.path);
  }
}

}  // namespace
