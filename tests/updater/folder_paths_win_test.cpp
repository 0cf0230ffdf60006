// Which processes run from the program folder: Windows compares below folder + "\"
// with case ignored, as its file names are.
#include <gtest/gtest.h>

#include "updater/folder_processes.h"

namespace ostrival {
namespace {

TEST(IsInsideFolderWin, NeedsAPathBelowTheFolderWithCaseIgnored) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"C:\\Rendalo\\Rendalo.exe", "C:\\Rendalo", true},
      {"c:\\rendalo\\plugins\\x\\run.exe", "C:\\Rendalo", true},
      {"C:\\RENDALO\\\u00c9t\u00e9.exe", "c:\\rendalo", true},
      {"C:\\Rendalo", "C:\\Rendalo", false},
      {"C:\\Rendalo\\", "C:\\Rendalo", false},
      {"C:\\Rendalo-old\\Rendalo.exe", "C:\\Rendalo", false},
      {"C:\\Rendalo/Rendalo.exe", "C:\\Rendalo", false},
      {"D:\\x.exe", "C:\\Rendalo", false},
  };
  for (const Case& test : cases)
    EXPECT_EQ(isInsideFolder(test.path, test.folder), test.inside) << test.path << " in " << test.folder;
}

}  // namespace
}  // namespace ostrival
