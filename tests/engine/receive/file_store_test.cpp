// Target paths of one session: numbering against the disk and the session's own
// earlier files, shared top folders, the 240-unit path limit, and names that would
// look like partial files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/receive/file_store.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using base::toUtf8;
using base::toWide;

TEST(FileStoreTargetPath, CollisionTable) {
  struct Case {
    const char* what;
    std::vector<std::string> onDisk;  // a trailing "/" makes a folder
    std::vector<std::string> requested;
    std::vector<std::string> expected;  // relative to the root
  };
  const Case cases[] = {
      {"same name twice in one session", {}, {"a.txt", "a.txt", "a.txt"}, {"a.txt", "a (1).txt", "a (2).txt"}},
      {"names differing in case count as one", {}, {"A.txt", "a.txt"}, {"A.txt", "a (1).txt"}},
      {"a file on disk is never chosen", {"b.txt"}, {"b.txt"}, {"b (1).txt"}},
      {"an existing top folder gets (1) for all its files",
       {"Photos/old.jpg"},
       {"Photos/x.jpg", "Photos/sub/y.jpg", "photos/z.jpg"},
       {"Photos (1)/x.jpg", "Photos (1)/sub/y.jpg", "Photos (1)/z.jpg"}},
      {"numbered top folders skip taken numbers", {"Dir/", "Dir (1)/"}, {"Dir/x"}, {"Dir (2)/x"}},
      {"a new top folder is shared and never numbered against itself",
       {},
       {"New/a.txt", "New/a.txt"},
       {"New/a.txt", "New/a (1).txt"}},
      {"a top folder does not take the name of a file of the session", {}, {"t", "t/x"}, {"t", "t (1)/x"}},
      {"no extension: suffix at the end", {"README"}, {"README"}, {"README (1)"}},
      {"a name like a partial file is changed, also when numbered",
       {".a.jpg_rdpart"},
       {".a.jpg.rdpart", "sub/.B.RDPART", "visible.rdpart", ".rdpart"},
       {".a (1).jpg_rdpart", "sub/.B_RDPART", "visible.rdpart", ".rdpart"}},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder temp;
    for (const std::string& entry : c.onDisk) {
      if (entry.back() == '/') {
        std::filesystem::create_directories(temp / entry);
      } else {
        temp.write(entry, "old");
      }
    }
    FileStore store(toWide(temp.path().string()));
    std::string root = temp.path().string() + "/";
    for (std::size_t i = 0; i < c.requested.size(); ++i) {
      EXPECT_EQ(toUtf8(store.targetPath(toWide(c.requested[i]))), root + c.expected[i]) << c.what;
    }
  }
}

TEST(FileStoreTargetPath, MadeFoldersAreTheChosenTopFolders) {
  testing_support::TempFolder temp;
  std::filesystem::create_directories(temp / "Photos");
  FileStore store(toWide(temp.path().string() + "/"));
  store.targetPath(u"Photos/a.jpg");
  store.targetPath(u"Music/b.mp3");
  store.targetPath(u"loose.txt");
  std::vector<std::u16string> made = store.madeFolders();
  std::string root = temp.path().string() + "/";
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(toUtf8(made[0]), root + "Music");
  EXPECT_EQ(toUtf8(made[1]), root + "Photos (1)");
}

TEST(FileStoreTargetPath, LongPathsLandInTheRootUnderACutName) {
  testing_support::TempFolder temp;
  std::u16string root = toWide(temp.path().string() + "/");
  ASSERT_LT(root.size() + 16, kMaxFullPathUnits);
  FileStore store(root);
  std::u16string folder(100, u'd');
  // Longer than the room left under any temporary folder's path, so it is always cut.
  std::u16string name = std::u16string(220, u'n') + u".txt";
  std::u16string full = store.targetPath(folder + u"/" + name);
  EXPECT_EQ(full.substr(0, root.size()), root);
  EXPECT_EQ(full.find(u'/', root.size()), std::u16string::npos) << toUtf8(full);
  EXPECT_EQ(full.size(), 232u);
  EXPECT_EQ(full.substr(full.size() - 4), u".txt");
  // A second such file is numbered, not given the same path.
  EXPECT_NE(store.targetPath(folder + u"/" + name), full);

  // Exactly 240 units still fits.
  std::u16string fits(kMaxFullPathUnits - root.size(), u'f');
  EXPECT_EQ(store.targetPath(fits), root + fits);

  // A name whose cut would end like a partial file is changed after the cut.
  std::size_t limit = 232 - root.size();
  std::u16string hidden = u"." + std::u16string(limit - 8, u'h') + u".rdpart" + std::u16string(20, u'z');
  std::u16string partialCut = store.targetPath(folder + u"/" + hidden);
  EXPECT_EQ(partialCut.substr(partialCut.size() - 8), u"h_rdpart") << toUtf8(partialCut);

  // A root that leaves fewer than 16 units keeps 16 of the name.
  std::u16string deepRoot = u"/" + std::u16string(230, u'r') + u"/";
  FileStore deep(deepRoot);
  std::u16string cut = deep.targetPath(u"longer-than-sixteen-units.bin");
  EXPECT_EQ(cut.size(), deepRoot.size() + 16);
  EXPECT_EQ(cut.substr(cut.size() - 4), u".bin");
}

}  // namespace
}  // namespace localsend
