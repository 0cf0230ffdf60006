// The last component of a path, as sends name their files and the rows show paths.
#include <gtest/gtest.h>

#include <string>

#include "base/path_component.h"
#include "base/text.h"

namespace {

TEST(PathComponent, LastComponentOfAPath) {
  struct Case {
    std::u16string path;
    std::u16string expected;
  };
  // Both slashes separate, and a trailing run of them, even mixed, does not count: "C:\Photos/\"
  // gives "Photos". A drive's root has no name and gives "", yet "C:" with no separator after it
  // comes back whole.
  const Case cases[] = {
      {u"/home/ann/Photos", u"Photos"},
      {u"/home/ann/Photos//", u"Photos"},
      {u"/a/", u"a"},
      {u"/", u""},
      {u"//", u""},
      {u"notes.txt", u"notes.txt"},
      {u"a\\", u"a"},
      {u"/home/ann/.hidden", u".hidden"},
      {u"C:\\Photos\\", u"Photos"},
      {u"C:\\Photos/\\", u"Photos"},
      {u"C:\\", u""},
      {u"C:/", u""},
      {u"C:\\\\", u""},
      {u"C:", u"C:"},
      {u"\\\\server\\share\\", u"share"},
      {u"\\\\server\\share\\in", u"in"},
      {u"/home/ann/\u5199\u771F", u"\u5199\u771F"},
      {u"", u""},
  };
  // A narrow stream cannot print UTF-16 text, so a failure names its path in UTF-8.
  for (const auto& c : cases) EXPECT_EQ(base::lastComponent(c.path), c.expected) << base::toUtf8(c.path);
}

}  // namespace
