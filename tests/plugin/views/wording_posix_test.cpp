// Folder labels on Linux: paths compare exactly and the root is "/".
#include <gtest/gtest.h>

#include <string>

#include "plugin/views/wording.h"
#include "base/text.h"

namespace {

using localsend::Wording;

// Passes each path with a default folder to folderLabel in both languages. An empty path, or one
// that equals the default folder once trailing separators are dropped, gives the localized
// Downloads word. Other paths give their last part, the same in both languages.
TEST(Wording, FolderLabelShowsTheLastPartOnly) {
  struct Case {
    std::u16string path;
    std::u16string defaultFolder;
    const char* en;
    const char* zh;
  };
  const std::u16string downloads = u"/home/ana/Downloads";
  // Backslashes separate parts here too, so "/mnt/peer\..\secret" shows as "secret". The
  // comparison with the default folder comes before the root rule: "/" is shown as "/" unless the
  // default folder is "/" as well.
  const Case cases[] = {
      {u"", downloads, "Downloads", "下载"},
      {downloads, downloads, "Downloads", "下载"},
      {u"/home/ana/Downloads///", downloads, "Downloads", "下载"},
      {downloads, u"/home/ana/Downloads/", "Downloads", "下载"},
      // Linux names differ by case: another folder, shown by its name.
      {u"/home/ana/downloads", u"/home/ana/Downloads/", "downloads", "downloads"},
      {u"/", downloads, "/", "/"},
      {u"///", downloads, "/", "/"},
      {u"/", u"/", "Downloads", "下载"},
      {u"/mnt/data/in", downloads, "in", "in"},
      {u"/mnt/照片/旅行/", downloads, "旅行", "旅行"},
      {u"//server/share/in", downloads, "in", "in"},
      {u"\\\\server\\share\\in", downloads, "in", "in"},
      {u"/mnt/peer\\..\\secret", downloads, "secret", "secret"},
      {u"in", downloads, "in", "in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::toUtf8(c.path));
    EXPECT_EQ(Wording("en").folderLabel(c.path, c.defaultFolder), c.en);
    EXPECT_EQ(Wording("zh-CN").folderLabel(c.path, c.defaultFolder), c.zh);
  }
}

}  // namespace
