// The paths given at start that cannot be offered: which ones, and the line that
// names them in either language.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/start_paths.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

TEST(StartPaths, MissingPathsAreRefusedAndTheOthersKeepTheirOrder) {
  testing_support::TempFolder folder;
  const std::string file = folder.write("photo.jpg", "jpeg").string();
  // parent_path() makes this the folder "album", so a folder is shown to be offered as well as a
  // file.
  const std::string sub = folder.write("album/one.jpg", "jpeg").parent_path().string();
  const std::string missing = (folder / "gone.jpg").string();
  // A path below a regular file fails with "not a directory" and not with "no such file", yet it
  // has to count as missing too.
  const std::string underFile = file + "/x";
  const std::string dangling = (folder / "link").string();
  // The link itself exists, but its target does not: the path is judged by what it leads to.
  ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);

  std::vector<RefusedPath> refused;
  // Good and bad paths are mixed so that both lists must show the order given.
  EXPECT_EQ(offerablePaths({missing, file, underFile, sub, dangling}, &refused), (std::vector<std::string>{file, sub}));
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].path, missing);
  EXPECT_EQ(refused[1].path, underFile);
  EXPECT_EQ(refused[2].path, dangling);
  for (const RefusedPath& path : refused) EXPECT_EQ(path.fault, PathFault::missing) << path.path;

  refused.clear();
  EXPECT_TRUE(offerablePaths({missing}, &refused).empty());
  EXPECT_EQ(refused.size(), 1u);
}

TEST(StartPaths, AFileThisUserCannotReadIsRefused) {
  // Permission bits do not keep root from reading, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testing_support::TempFolder folder;
  const std::string secret = folder.write("secret.txt", "x").string();
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  std::vector<RefusedPath> refused;
  EXPECT_TRUE(offerablePaths({secret}, &refused).empty());
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].fault, PathFault::unreadable);
}

TEST(StartPaths, TheLineNamesEachRefusedPathInTheHostsLanguage) {
  const std::vector<RefusedPath> refused = {{"/a/gone.jpg", PathFault::missing}, {"/b/secret", PathFault::unreadable}};
  struct Case {
    const char* locale;
    std::vector<RefusedPath> refused;
    const char* line;
  };
  // Chinese has its own brackets and separators as well as its own words. With nothing refused the
  // line is empty, without the opening words.
  const Case cases[] = {
      {"en", refused, "Not offered: /a/gone.jpg (not found), /b/secret (cannot be read)"},
      {"zh", refused, "这些不能发：/a/gone.jpg（不存在）、/b/secret（读不了）"},
      {"en", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusedPathsText(c.refused, c.locale), c.line) << c.locale;
}

}  // namespace
}  // namespace ferrolan_term
