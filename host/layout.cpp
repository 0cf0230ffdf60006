/*
 * Turns the screen state into at most height lines of styled segments, plus the cursor's column on
 * the first line. Both screens are built from the top: input line, rule, a middle area padded to a
 * computed height, then the bottom line, which so lands on the last row. Widths are counted in
 * columns through the caller's columnsOf. A width or height of zero or less gives an empty layout,
 * and a height of one gives the input line alone.
 */
#include "host/layout.h"

#include <algorithm>

#include "base/text.h"
#include "host/pasted_text.h"
#include "host/language.h"

namespace ferrolan_term {
namespace {

constexpr int kRowLines = 2;
constexpr int kSelectedMark = 2;  // "› " before the selected row's title
constexpr std::size_t kMostPreviewBytes = 64 * 1024;

// Adds segments while they fit in width columns; the one that does not is cut at a
// word with "…".
class LineMaker {
 public:
  LineMaker(int width, ColumnsOf columnsOf) : left_(width), columnsOf_(columnsOf) {}

  LineMaker& add(const std::string& text, Style style) {
    std::string fitted = fitAtWord(text, left_, columnsOf_);
    // The columns are counted on the printable form, while the segment keeps the fitted text
    // itself. This has to come before the move below empties fitted.
    left_ -= columnsOfText(printable(fitted, columnsOf_), columnsOf_);
    if (!fitted.empty()) line_.segments.push_back({std::move(fitted), style});
    return *this;
  }
  LineMaker& fill(Style style) {
    line_.fill = style;
    return *this;
  }
  int left() const { return left_; }
  // Moves the line out, so a maker is finished after this call.
  ScreenLine done() { return std::move(line_); }

 private:
  ScreenLine line_;
  int left_;
  ColumnsOf columnsOf_;
};

const char* pickFor(const ScreenState& state, const char* zh, const char* en) {
  return ferrolan_term::pick(state.locale, zh, en);
}

std::string keysHelp(const ScreenState& state) {
  std::string help;
  // selected can be past the end, as it is with no rows; then only the general keys are listed.
  // The row's Ctrl+Enter action is shown under the name Tab.
  if (state.selected < state.rows.size()) {
    const Row& row = state.rows[state.selected];
    if (const RowAction* enter = actionForKey(row, "Enter")) help += "Enter " + enter->title + " · ";
    if (const RowAction* tab = actionForKey(row, "Ctrl+Enter")) help += "Tab " + tab->title + " · ";
  }
  return help + pickFor(state, "Esc 清空 · F3 选文件 · Ctrl+C 退出", "Esc clears · F3 files · Ctrl+C quits");
}

std::string offerText(const ScreenState& state) {
  const std::string count = std::to_string(state.offeredFiles);
  if (state.offeredFiles == 1)
    return pickFor(state, "发送这个文件？Enter 发送，Esc 当作文字留下", "Send this file? Enter yes, Esc keep as text");
  return state.locale == "zh" ? "发送这 " + count + " 个文件？Enter 发送，Esc 当作文字留下"
                              : "Send these " + count + " files? Enter yes, Esc keep as text";
}

// The bottom line of either screen: the plug-in's end, the question before quitting,
// the offer of dropped files or a notice, else the screen's own keys.
ScreenLine bottomLine(const ScreenState& state, const std::string& keys, int width, ColumnsOf columnsOf) {
  LineMaker bottom(width, columnsOf);
  if (!state.ended.empty()) {
    bottom.add(state.ended, Style::alarm).fill(Style::alarm);
  } else if (!state.question.empty()) {
    bottom.add(state.question, Style::alarm).fill(Style::alarm);
  } else if (state.offeredFiles > 0) {
    bottom.add(offerText(state), Style::notice).fill(Style::notice);
  } else if (!state.notice.empty()) {
    // The [F2] mark comes last, so a notice too long for the width loses it first.
    bottom.add("✉ " + state.notice + (state.noticeClickable ? "  [F2]" : ""), Style::notice).fill(Style::notice);
  } else {
    bottom.add(keys, Style::dim);
  }
  return bottom.done();
}

// The picker in place of the rows: its path line, one line per entry (scrolled so the
// selected one shows), and its keys at the bottom.
Layout layoutPicker(const ScreenState& state, const PickerView& picker, int width, int height, ColumnsOf columnsOf) {
  Layout layout;
  std::vector<ScreenLine>& lines = layout.lines;
  {
    LineMaker path(width, columnsOf);
    path.add(pickFor(state, "选文件", "Choose files"), Style::keyword).add(" ", Style::plain);
    const int before = width - path.left();
    // One column is held back for the cursor. With width 20, "Choose files " takes 13 columns and
    // leaves 7, so the path shows its last 6 and the cursor stands in column 19, the last one.
    std::string shown = tailColumns(picker.pathLine, std::max(0, path.left() - 1), columnsOf);
    path.add(shown, Style::plain);
    layout.cursorColumn = std::min(width - 1, before + columnsOfText(printable(shown, columnsOf), columnsOf));
    lines.push_back(path.done());
  }
  if (height == 1) return layout;
  lines.push_back(LineMaker(width, columnsOf).fill(Style::rule).done());

  // The 3 lines taken off are the path line, the rule and the bottom line.
  const int area = std::max(0, height - 3);
  int used = 0;
  // A folder that could not be read gets only the reason, not the "nothing to choose" line as
  // well.
  if (!picker.problem.empty() && area > 0) {
    const std::string why = pickFor(state, "  读不了这个文件夹：", "  Cannot read this folder: ") + picker.problem;
    lines.push_back(LineMaker(width, columnsOf).add(why, Style::alarm).done());
    ++used;
  } else if (picker.entries.empty() && area > 0) {
    lines.push_back(LineMaker(width, columnsOf)
                        .add(pickFor(state, "  （这里没有可选的）", "  (nothing to choose here)"), Style::dim)
                        .done());
    ++used;
  }
  std::size_t first = 0;
  // Scrolling is worked out afresh from the selection, with nothing remembered between calls. With
  // area 10 and entry 12 selected, first is 3, so entries 3 to 12 show and the selected one is
  // last.
  if (area > 0 && picker.selected >= static_cast<std::size_t>(area)) first = picker.selected - area + 1;
  for (std::size_t i = first; i < picker.entries.size() && used < area; ++i, ++used) {
    const PickerEntry& entry = picker.entries[i];
    const bool chosen = i == picker.selected;
    const Style style = chosen ? Style::selected : Style::plain;
    LineMaker line(width, columnsOf);
    line.add(chosen ? "› " : "  ", style).add(entry.marked ? "✓ " : "  ", style);
    line.add(entry.name + (entry.folder && !entry.up ? "/" : ""), style).fill(style);
    lines.push_back(line.done());
  }
  for (; used < area; ++used) lines.push_back(ScreenLine{});

  std::string keys = pickFor(state, "空格 选中 · Tab 补全 · Esc 关闭", "Space marks · Tab completes · Esc closes");
  if (picker.marked > 0) {
    const std::string count = std::to_string(picker.marked);
    // The Enter hint goes in front, so a narrow terminal cuts the other keys before it.
    keys = (state.locale == "zh" ? "已选 " + count + " 个 · Enter 发送 · " : count + " marked · Enter sends them · ") +
           keys;
  } else {
    keys = pickFor(state, "Enter 打开或发送 · ", "Enter opens or sends · ") + keys;
  }
  lines.push_back(bottomLine(state, keys, width, columnsOf));
  // Only a height of 2 gets here with too many lines: the path line, rule and bottom line make 3,
  // and the bottom line is dropped.
  if (static_cast<int>(lines.size()) > height) lines.resize(static_cast<std::size_t>(height));
  return layout;
}

}  // namespace

Layout layoutScreen(const ScreenState& state, int width, int height, ColumnsOf columnsOf) {
  Layout layout;
  if (width <= 0 || height <= 0) return layout;
  if (state.picker) return layoutPicker(state, *state.picker, width, height, columnsOf);
  std::vector<ScreenLine>& lines = layout.lines;

  // The query line; a long query shows its end, where the cursor is.
  {
    LineMaker query(width, columnsOf);
    query.add(state.keyword, Style::keyword).add(" ", Style::plain);
    const int before = width - query.left();
    // withLineBreakMarks runs before the tail is taken, so whatever it puts in counts towards the
    // width. The max covers a keyword that already fills the line.
    std::string typed = tailColumns(withLineBreakMarks(state.typed), std::max(0, query.left() - 1), columnsOf);
    query.add(typed, Style::plain);
    layout.cursorColumn = std::min(width - 1, before + columnsOfText(printable(typed, columnsOf), columnsOf));
    lines.push_back(query.done());
  }
  if (height == 1) return layout;
  lines.push_back(LineMaker(width, columnsOf).fill(Style::rule).done());

  const Row* selected = state.selected < state.rows.size() ? &state.rows[state.selected] : nullptr;
  const int bottomLines = 1;
  int previewLines = 0;
  std::vector<std::string> preview;
  if (selected && !selected->preview.empty()) {
    // A preview gets a third of what is left, but at least 3 lines. At height 24 that is up to 7
    // plus its heading, leaving 24 - 2 - 1 - 8 = 13 lines for the rows; below height 12 the
    // minimum of 3 applies.
    const int most = std::max(3, (height - 3) / 3);
    // The text is cut before wrapping, which bounds the work for a huge preview. The wrap width is
    // 2 less than the screen to leave room for the indent added when the lines are drawn.
    preview = wrapColumns(base::cutUtf8(selected->preview, kMostPreviewBytes), std::max(1, width - 2), columnsOf,
                          static_cast<std::size_t>(most));
    previewLines = static_cast<int>(preview.size()) + 1;
  }
  int rowArea = height - static_cast<int>(lines.size()) - bottomLines - previewLines;
  // The preview gives way when not even one row would fit. At height 8 a 3-line preview and its
  // heading leave 1 line, so it is dropped and the rows get 5.
  if (rowArea < kRowLines && previewLines > 0) {
    previewLines = 0;  // a small terminal keeps the rows
    preview.clear();
    rowArea = height - static_cast<int>(lines.size()) - bottomLines;
  }

  // The rows, scrolled so that the selected one shows.
  const int visible = std::max(0, rowArea / kRowLines);
  std::size_t first = 0;
  // visible counts rows, not lines: an area of 13 holds 6 rows, so with row 8 selected first is 3.
  if (visible > 0 && state.selected >= static_cast<std::size_t>(visible)) {
    first = state.selected - static_cast<std::size_t>(visible) + 1;
  }
  int used = 0;
  if (state.rows.empty() && rowArea > 0) {
    // After the plug-in's end this line stays blank, since the bottom line already tells of it; it
    // still uses up one line of the area.
    std::string empty = !state.ended.empty() ? ""
                        : state.waiting      ? "  …"
                                             : pickFor(state, "  （没有结果）", "  (no rows)");
    lines.push_back(LineMaker(width, columnsOf).add(empty, Style::dim).done());
    ++used;
  }
  // A row is drawn whole or not at all; an odd line left over is filled by the padding loop below.
  for (std::size_t i = first; i < state.rows.size() && used + kRowLines <= rowArea; ++i) {
    const Row& row = state.rows[i];
    const bool chosen = i == state.selected;
    const Style style = chosen ? Style::selected : Style::plain;
    LineMaker title(width, columnsOf);
    title.add(chosen ? "› " : "  ", style).add(row.symbol, style).add(" ", style).add(row.title, style).fill(style);
    lines.push_back(title.done());
    // subtitleAway stands in only on rows that are not selected, and only when it is not empty.
    const std::string& subtitle = !chosen && !row.subtitleAway.empty() ? row.subtitleAway : row.subtitle;
    LineMaker below(width, columnsOf);
    // Four spaces put the subtitle under the title when the symbol is one column wide: 2 for the
    // mark, 1 for the symbol and 1 for the space after it.
    below.add(std::string(kSelectedMark + 2, ' ') + subtitle, chosen ? Style::selected : Style::dim).fill(style);
    lines.push_back(below.done());
    used += kRowLines;
  }
  while (used < rowArea) {
    lines.push_back(ScreenLine{});
    ++used;
  }

  if (previewLines > 0) {
    lines.push_back(
        LineMaker(width, columnsOf).add(pickFor(state, "─ 预览 ", "─ preview "), Style::rule).fill(Style::rule).done());
    for (const std::string& text : preview)
      lines.push_back(LineMaker(width, columnsOf).add("  " + text, Style::plain).done());
  }

  lines.push_back(bottomLine(state, keysHelp(state), width, columnsOf));
  if (static_cast<int>(lines.size()) > height) lines.resize(static_cast<std::size_t>(height));
  return layout;
}

// Joins each line's segments and drops styles, fills and the cursor; a padding line becomes an
// empty string, so indexes match the layout's lines.
std::vector<std::string> layoutText(const Layout& layout) {
  std::vector<std::string> text;
  for (const ScreenLine& line : layout.lines) {
    std::string joined;
    for (const Segment& segment : line.segments) joined += segment.text;
    text.push_back(std::move(joined));
  }
  return text;
}

}  // namespace ferrolan_term
