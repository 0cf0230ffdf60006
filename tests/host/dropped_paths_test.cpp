// What a paste becomes: its line breaks kept (the query line marks them), and a paste
// made only of existing paths, in the forms terminals write dropped files in, read as
// those files. Existence is a set of paths here, so every form is tried on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host/dropped_paths.h"
#include "host/folder_listing.h"
#include "host/pasted_text.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

TEST(PastedText, LineBreaksStayAsLineFeedsAndOtherControlsAreLeftOut) {
  struct Case {
    std::string pasted;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"line one\nline two", "line one\nline two", "line one↵line two"},
      // Terminals paste a line break as a carriage return, Windows text as both.
      {"line one\rline two\r", "line one\nline two\n", "line one↵line two↵"},
      {"a\r\nb\r\n\r\nc", "a\nb\n\nc", "a↵b↵↵c"},
      {"tab\there", "tab\there", "tab\there"},
      {"bell\a esc\x1b[31m del\x7F c1\xC2\x9B end", "bell esc[31m del c1 end", "bell esc[31m del c1 end"},
      {"中文\n", "中文\n", "中文↵"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pastedText(c.pasted), c.text) << c.pasted;
    EXPECT_EQ(withLineBreakMarks(pastedText(c.pasted)), c.shown) << c.pasted;
  }
}

TEST(DroppedPaths, EveryFormTerminalsPasteIsReadWhenAllItsPathsExist) {
  const std::set<std::string> there = {"/home/me/a b.txt",    "/home/me/it's", "/srv/中文/x", "/tmp/plain",
                                       "/tmp/with \"quote\"", "/tmp/100%",     "/tmp/a+b"};
  auto exists = [&there](const std::string& path) { return there.count(path) > 0; };
  struct Case {
    std::string paste;
    std::vector<std::string> paths;  // empty: taken as text
  };
  const Case cases[] = {
      {"'/home/me/a b.txt'", {"/home/me/a b.txt"}},
      {"'/home/me/a b.txt' '/tmp/plain' ", {"/home/me/a b.txt", "/tmp/plain"}},
      {"'/home/me/it'\\''s'", {"/home/me/it's"}},
      {"\"/home/me/a b.txt\" \"/tmp/with \\\"quote\\\"\"", {"/home/me/a b.txt", "/tmp/with \"quote\""}},
      {"/home/me/a\\ b.txt /tmp/plain", {"/home/me/a b.txt", "/tmp/plain"}},
      {"file:///home/me/a%20b.txt\nfile://localhost/srv/%E4%B8%AD%E6%96%87/x\n", {"/home/me/a b.txt", "/srv/中文/x"}},
      {"FILE:///tmp/100%25 file:///tmp/a+b", {"/tmp/100%", "/tmp/a+b"}},
      {"/tmp/plain\n\n/home/me/a b.txt\n", {"/tmp/plain", "/home/me/a b.txt"}},  // one a line, unquoted
      {"  /srv/中文/x  \n", {"/srv/中文/x"}},
      // Text, not files: a path that is not there, a relative one, words around a
      // path, another host's URI, an unclosed quote, nothing at all.
      {"/tmp/plain /tmp/missing", {}},
      {"/tmp/plain\nsee above", {}},
      {"plain", {}},
      {"look at /tmp/plain", {}},
      {"file://server/tmp/plain", {}},
      {"'/tmp/plain", {}},
      {"\n\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(droppedPaths(c.paste, exists), c.paths) << c.paste;
}

TEST(DroppedPaths, MoreThanTheMostPathsIsText) {
  std::string paste;
  for (std::size_t i = 0; i <= kMostDroppedPaths; ++i) paste += "/tmp/plain\n";
  auto exists = [](const std::string&) { return true; };
  EXPECT_TRUE(droppedPaths(paste, exists).empty());
  paste.erase(0, paste.find('\n') + 1);
  EXPECT_EQ(droppedPaths(paste, exists).size(), kMostDroppedPaths);
}

TEST(DroppedPaths, RealFilesAndFoldersCountAndABrokenLinkDoesNot) {
  testing_support::TempFolder scratch;
  const std::string file = scratch.write("a b.txt", "x").string();
  const std::string folder = (scratch / "inner").string();
  scratch.write("inner/c", "y");
  const std::string broken = (scratch / "broken").string();
  std::filesystem::create_symlink("/nonexistent/target", broken);
  EXPECT_EQ(droppedPaths("'" + file + "' '" + folder + "'", pathExists), (std::vector<std::string>{file, folder}));
  EXPECT_TRUE(droppedPaths(broken, pathExists).empty());
}

}  // namespace
}  // namespace ferrolan_term
