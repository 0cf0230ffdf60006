// The screen as text for a given size: what each line shows for a state, which row is
// marked, which subtitle stands under each row, the preview pane, scrolling and the
// bottom line.
#include <gtest/gtest.h>

#include "host/layout.h"

namespace ferrolan_term {
namespace {

// Compares the screen that layoutScreen builds with the lines expected for a given state, width
// and height. A test starts from twoRows or a bare ScreenState, changes a few fields, and passes
// the state to text, which lays it out and flattens it with layoutText. What plain text cannot
// show, such as a line's fill or the cursor's place, is read from the Layout itself. testColumns
// gives the character widths, so no result hangs on the machine's locale: U+4E00 to U+9FFF take
// two columns, everything else one, even "：".
int testColumns(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF ? 2 : 1; }

// Sets the symbol directly, so no icon lookup is involved. Both actions matter: the bottom line
// takes its Enter and Tab hints from them.
Row row(std::string id, std::string title, std::string subtitle, std::string away = {}, std::string preview = {}) {
  Row made;
  made.id = id;
  made.title = std::move(title);
  made.subtitle = std::move(subtitle);
  made.subtitleAway = std::move(away);
  made.symbol = "▭";
  made.preview = std::move(preview);
  made.actions = {{"send", "Send", "Enter"}, {"clip", "Send the clipboard", "Ctrl+Enter"}};
  return made;
}

// Leaves selected at its default, and the tests that don't set it rely on that marking the first
// row, "Alpha".
ScreenState twoRows() {
  ScreenState state;
  state.locale = "en";
  state.keyword = "ls";
  state.typed = "hi";
  state.rows = {row("a", "Alpha", "first", "first away"), row("b", "Beta", "second", "second away")};
  return state;
}

std::vector<std::string> text(const ScreenState& state, int width, int height) {
  return layoutText(layoutScreen(state, width, height, testColumns));
}

TEST(Layout, MarksTheSelectedRowAndShowsSubtitleAwayUnderTheOthers) {
  ScreenState state = twoRows();
  state.selected = 1;
  EXPECT_EQ(text(state, 40, 8), (std::vector<std::string>{
                                    "ls hi",
                                    "",
                                    "  ▭ Alpha",
                                    "    first away",
                                    "› ▭ Beta",
                                    "    second",
                                    "",
                                    "Enter Send · Tab Send the clipboard…",
                                }));
  Layout layout = layoutScreen(state, 40, 8, testColumns);
  EXPECT_EQ(layout.cursorLine, 0);
  // The cursor stands just after the typed text: "ls hi" fills columns 0 to 4.
  EXPECT_EQ(layout.cursorColumn, 5);
  // The rule's text is empty, so only its fill tells it from a blank line.
  EXPECT_EQ(layout.lines[1].fill, Style::rule);
  EXPECT_EQ(layout.lines[4].fill, Style::selected);
  EXPECT_EQ(layout.lines[2].fill, Style::plain);
}

TEST(Layout, ShowsTheSelectedRowsPreviewBelowTheRows) {
  ScreenState state = twoRows();
  // The second preview line is longer than 20 columns. After the indent of two, 18 remain, which
  // "line two is longer" fills exactly. The rest keeps its own leading space, hence three spaces
  // before "than".
  state.rows[0].preview = "line one\nline two is longer than the width";
  EXPECT_EQ(text(state, 20, 12), (std::vector<std::string>{
                                     "ls hi",
                                     "",
                                     "› ▭ Alpha",
                                     "    first",
                                     "  ▭ Beta",
                                     "    second away",
                                     "",
                                     "─ preview ",
                                     "  line one",
                                     "  line two is longer",
                                     "   than the width",
                                     "Enter Send · Tab…",
                                 }));
  state.selected = 1;
  EXPECT_EQ(text(state, 20, 12)[7], "");
}

TEST(Layout, ScrollsSoThatTheSelectedRowShows) {
  ScreenState state;
  state.locale = "en";
  state.keyword = "ls";
  for (int i = 0; i < 10; ++i) state.rows.push_back(row(std::to_string(i), "Row " + std::to_string(i), "s"));
  // Nine lines less the query, the rule and the keys leave six, or three rows of two lines. The
  // list scrolls just far enough for row 7 to be the last one shown, so row 5 comes first.
  state.selected = 7;
  std::vector<std::string> lines = text(state, 30, 9);  // room for three rows
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "  ▭ Row 5");
  EXPECT_EQ(lines[4], "  ▭ Row 6");
  EXPECT_EQ(lines[6], "› ▭ Row 7");
}

TEST(Layout, TheBottomLineTellsTheEndThenTheQuitQuestionThenTheNoticeThenTheKeys) {
  ScreenState state = twoRows();
  state.notice = "Sent you text · Click";
  // The notice's text stays the same whether or not it can be clicked; the flag alone adds the
  // "[F2]" hint.
  state.noticeClickable = true;
  EXPECT_EQ(text(state, 60, 7).back(), "✉ Sent you text · Click  [F2]");
  state.noticeClickable = false;
  EXPECT_EQ(text(state, 60, 7).back(), "✉ Sent you text · Click");
  // The notice is still set here, so this shows the question winning over it.
  state.question = "a transfer is running: Ctrl+C again quits and cancels it";
  EXPECT_EQ(text(state, 60, 7).back(), "a transfer is running: Ctrl+C again quits and cancels it");
  EXPECT_EQ(layoutScreen(state, 60, 7, testColumns).lines.back().fill, Style::alarm);
  state.question.clear();
  state.ended = "the plug-in ended: it exited with code 1";
  EXPECT_EQ(text(state, 60, 7).back(), "the plug-in ended: it exited with code 1");
  EXPECT_EQ(layoutScreen(state, 60, 7, testColumns).lines.back().fill, Style::alarm);
}

TEST(Layout, WideTextLongQueriesAndSmallTerminalsStayInsideTheScreen) {
  ScreenState state = twoRows();
  // The typed text needs 14 columns, but "ls " leaves 9 of 12 and the cursor takes one. The end is
  // kept, not the beginning: "6789中文" is 8 columns wide, which puts the cursor in column 11, the
  // last.
  state.typed = "0123456789中文";
  state.rows[0].title = "发给 Peer：文字「你好」";
  Layout layout = layoutScreen(state, 12, 6, testColumns);
  std::vector<std::string> lines = layoutText(layout);
  EXPECT_EQ(lines[0], "ls 6789中文");
  EXPECT_EQ(layout.cursorColumn, 11);
  // The marker and symbol take 4 columns, leaving 8 for the title. "Peer：" does not fit whole
  // beside the ellipsis, so the cut falls back to the space before it.
  EXPECT_EQ(lines[2], "› ▭ 发给…");
  // At these heights the query, rule, rows and keys cannot all fit, yet there must never be more
  // lines than the terminal has.
  for (int height : {1, 2, 3, 4}) {
    EXPECT_LE(layoutScreen(state, 12, height, testColumns).lines.size(), static_cast<std::size_t>(height)) << height;
  }
  EXPECT_TRUE(layoutScreen(state, 0, 0, testColumns).lines.empty());

  ScreenState empty;
  empty.locale = "en";
  empty.keyword = "ls";
  // An empty list reads differently while an answer is awaited, so that "no rows" is not claimed
  // too early.
  empty.waiting = true;
  EXPECT_EQ(text(empty, 20, 5)[2], "  …");
  empty.waiting = false;
  EXPECT_EQ(text(empty, 20, 5)[2], "  (no rows)");
  empty.locale = "zh";
  EXPECT_EQ(text(empty, 30, 5)[2], "  （没有结果）");
  EXPECT_EQ(text(empty, 40, 5).back(), "Esc 清空 · F3 选文件 · Ctrl+C 退出");
}

TEST(Layout, AQueryLineShowsItsLineBreaksMarkedAndAnOfferOfDroppedFilesAsksAtTheBottom) {
  ScreenState state = twoRows();
  state.typed = "line one\nline two";
  Layout layout = layoutScreen(state, 40, 7, testColumns);
  EXPECT_EQ(layoutText(layout)[0], "ls line one↵line two");
  // The line break counts as one column, like its mark: 3 for "ls ", 8, 1 and 8 make 20.
  EXPECT_EQ(layout.cursorColumn, 20);

  state.offeredFiles = 3;
  EXPECT_EQ(text(state, 60, 7).back(), "Send these 3 files? Enter yes, Esc keep as text");
  EXPECT_EQ(layoutScreen(state, 60, 7, testColumns).lines.back().fill, Style::notice);
  state.offeredFiles = 1;
  EXPECT_EQ(text(state, 60, 7).back(), "Send this file? Enter yes, Esc keep as text");
  state.locale = "zh";
  state.offeredFiles = 2;
  EXPECT_EQ(text(state, 60, 7).back(), "发送这 2 个文件？Enter 发送，Esc 当作文字留下");
}

TEST(Layout, ThePickerTakesTheScreenWithItsPathLineEntriesAndKeys) {
  ScreenState state = twoRows();
  PickerView picker;
  picker.pathLine = "/home/me/docs/";
  picker.entries = {{"..", true, false, true},
                    {"inner", true, false, false},
                    {"notes.md", false, true, false},
                    {"x.txt", false, false, false}};
  picker.selected = 3;
  // The bottom line takes its count from this field, not from the ticks in view: only "notes.md"
  // is ticked, yet it says 2.
  picker.marked = 2;
  state.picker = picker;
  // Room for two entries: the list scrolls to the selected one.
  Layout layout = layoutScreen(state, 60, 5, testColumns);
  EXPECT_EQ(layoutText(layout),
            (std::vector<std::string>{"Choose files /home/me/docs/", "", "  ✓ notes.md", "›   x.txt",
                                      "2 marked · Enter sends them · Space marks · Tab completes…"}));
  // "Choose files " is 13 columns and the path 14, so the cursor stands at the path's end.
  EXPECT_EQ(layout.cursorColumn, 27);
  EXPECT_EQ(layout.lines[3].fill, Style::selected);

  state.picker->marked = 0;
  state.picker->entries.resize(1);
  // The list has just shrunk to one entry, so the index 3 set earlier would point outside it.
  state.picker->selected = 0;
  state.picker->problem = "Permission denied";
  EXPECT_EQ(text(state, 80, 6), (std::vector<std::string>{
                                    "Choose files /home/me/docs/", "", "  Cannot read this folder: Permission denied",
                                    "›   ..", "", "Enter opens or sends · Space marks · Tab completes · Esc closes"}));
  // The question before quitting and the plug-in's end show over the picker too.
  state.question = "a transfer is running: Ctrl+C again quits and cancels it";
  EXPECT_EQ(text(state, 80, 6).back(), state.question);
  // The question is still set, so this also shows that the plug-in's end wins over it.
  state.ended = "the plug-in ended";
  EXPECT_EQ(text(state, 80, 6).back(), state.ended);
  state.question.clear();
  state.ended.clear();

  state.locale = "zh";
  // With no problem and no entries, the picker says there is nothing to choose instead of leaving
  // the list blank.
  state.picker->problem.clear();
  state.picker->entries.clear();
  EXPECT_EQ(text(state, 80, 4)[2], "  （这里没有可选的）");
}

}  // namespace
}  // namespace ferrolan_term
