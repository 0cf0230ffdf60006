// Tab in the picker's path line completes as a shell does: the common beginning of the
// names that match, a whole name (and "/" for a folder) when one does, hidden entries
// only once "." is typed.
#include <gtest/gtest.h>

#include "host/path_completion.h"

namespace ferrolan_term {
namespace {

TEST(PathCompletion, CompletesTheCommonBeginningOfTheShownEntries) {
  const std::vector<FolderEntry> entries = {
      {"report-2026.pdf", false}, {"report-2027.pdf", false}, {"photos", true},  {".profile", false},
      {".config", true},          {"中文甲", false},          {"中文乙", false}, {"丰", false}};
  struct Case {
    std::string typed;
    std::string completed;
  };
  const Case cases[] = {
      {"rep", "report-202"},
      {"report-2026", "report-2026.pdf"},
      {"ph", "photos/"},
      {"x", "x"},
      {"", ""},  // everything shown shares nothing
      {".", "."},
      {".c", ".config/"},
      {".p", ".profile"},
      {"中", "中文"},  // stops before the characters that differ
      {"中文", "中文"},
  };
  for (const Case& c : cases) EXPECT_EQ(completedName(c.typed, entries), c.completed) << c.typed;

  // "丰" and "中" share their first two bytes, not a character.
  EXPECT_EQ(completedName("", {{"中", false}, {"丰", false}}), "");
  EXPECT_EQ(completedName("", {{"only", true}}), "only/");
  EXPECT_EQ(completedName("", {{".hidden", false}, {"seen", false}}), "seen");
}

TEST(PathCompletion, HiddenEntriesShowOnlyOnceADotIsTyped) {
  EXPECT_TRUE(entryShown("", "notes"));
  EXPECT_FALSE(entryShown("", ".notes"));
  EXPECT_TRUE(entryShown(".", ".notes"));
  EXPECT_TRUE(entryShown(".n", ".notes"));
  EXPECT_FALSE(entryShown("n", ".notes"));
  EXPECT_FALSE(entryShown("notes-long", "notes"));
}

}  // namespace
}  // namespace ferrolan_term
