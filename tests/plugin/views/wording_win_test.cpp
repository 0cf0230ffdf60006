// Folder labels on Windows: drive roots show as the drive, and the default folder
// matches with case ignored and its trailing separators removed.
#include <gtest/gtest.h>

#include <string>

#include "plugin/views/wording.h"
#include "base/text.h"

namespace {

using localsend::Wording;

TEST(WordingWin, FolderLabelShowsTheDriveOrTheLastPart) {
  struct Case {
    std::u16string path;
    std::u16string defaultFolder;
    const char* en;
    const char* zh;
  };
  const std::u16string downloads = u"C:\\Users\\Ana\\Downloads";
  const Case cases[] = {
      {u"", downloads, "Downloads", "下载"},
      {u"c:\\users\\ana\\DOWNLOADS\\", downloads, "Downloads", "下载"},
      {u"c:\\users\\ana\\downloads", u"C:\\Users\\Ana\\Downloads\\", "Downloads", "下载"},
      {u"C:\\", downloads, "C:", "C:"},
      {u"D:", downloads, "D:", "D:"},
      {u"D:/", downloads, "D:", "D:"},
      {u"\\\\server\\share\\in", downloads, "in", "in"},
      {u"E:\\照片\\旅行\\", downloads, "旅行", "旅行"},
      {u"in", downloads, "in", "in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::toUtf8(c.path));
    EXPECT_EQ(Wording("en").folderLabel(c.path, c.defaultFolder), c.en);
    EXPECT_EQ(Wording("zh-CN").folderLabel(c.path, c.defaultFolder), c.zh);
  }
}

}  // namespace
