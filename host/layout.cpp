#include "host/layout.h"

#include <algorithm>

#include "base/text.h"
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
    left_ -= columnsOfText(printable(fitted, columnsOf_), columnsOf_);
    if (!fitted.empty()) line_.segments.push_back({std::move(fitted), style});
    return *this;
  }
  LineMaker& fill(Style style) {
    line_.fill = style;
    return *this;
  }
  int left() const { return left_; }
  ScreenLine done() { return std::move(line_); }

 private:
  ScreenLine line_;
  int left_;
  ColumnsOf columnsOf_;
};

const char* pick(const ScreenState& state, const char* zh, const char* en) {
  return ferrolan_term::pick(state.locale, zh, en);
}

std::string keysHelp(const ScreenState& state) {
  std::string help;
  if (state.selected < state.rows.size()) {
    const Row& row = state.rows[state.selected];
    if (const RowAction* enter = actionForKey(row, "Enter")) help += "Enter " + enter->title + " · ";
    if (const RowAction* tab = actionForKey(row, "Ctrl+Enter")) help += "Tab " + tab->title + " · ";
  }
  return help + pick(state, "Esc 清空 · Ctrl+C 退出", "Esc clears · Ctrl+C quits");
}

}  // namespace

Layout layoutScreen(const ScreenState& state, int width, int height, ColumnsOf columnsOf) {
  Layout layout;
  if (width <= 0 || height <= 0) return layout;
  std::vector<ScreenLine>& lines = layout.lines;

  // The query line; a long query shows its end, where the cursor is.
  {
    LineMaker query(width, columnsOf);
    query.add(state.keyword, Style::keyword).add(" ", Style::plain);
    const int before = width - query.left();
    std::string typed = tailColumns(state.typed, std::max(0, query.left() - 1), columnsOf);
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
    const int most = std::max(3, (height - 3) / 3);
    preview = wrapColumns(base::cutUtf8(selected->preview, kMostPreviewBytes), std::max(1, width - 2), columnsOf,
                          static_cast<std::size_t>(most));
    previewLines = static_cast<int>(preview.size()) + 1;
  }
  int rowArea = height - static_cast<int>(lines.size()) - bottomLines - previewLines;
  if (rowArea < kRowLines && previewLines > 0) {
    previewLines = 0;  // a small terminal keeps the rows
    preview.clear();
    rowArea = height - static_cast<int>(lines.size()) - bottomLines;
  }

  // The rows, scrolled so that the selected one shows.
  const int visible = std::max(0, rowArea / kRowLines);
  std::size_t first = 0;
  if (visible > 0 && state.selected >= static_cast<std::size_t>(visible)) {
    first = state.selected - static_cast<std::size_t>(visible) + 1;
  }
  int used = 0;
  if (state.rows.empty() && rowArea > 0) {
    std::string empty = !state.ended.empty() ? ""
                        : state.waiting      ? "  …"
                                             : pick(state, "  （没有结果）", "  (no rows)");
    lines.push_back(LineMaker(width, columnsOf).add(empty, Style::dim).done());
    ++used;
  }
  for (std::size_t i = first; i < state.rows.size() && used + kRowLines <= rowArea; ++i) {
    const Row& row = state.rows[i];
    const bool chosen = i == state.selected;
    const Style style = chosen ? Style::selected : Style::plain;
    LineMaker title(width, columnsOf);
    title.add(chosen ? "› " : "  ", style).add(row.symbol, style).add(" ", style).add(row.title, style).fill(style);
    lines.push_back(title.done());
    const std::string& subtitle = !chosen && !row.subtitleAway.empty() ? row.subtitleAway : row.subtitle;
    LineMaker below(width, columnsOf);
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
        LineMaker(width, columnsOf).add(pick(state, "─ 预览 ", "─ preview "), Style::rule).fill(Style::rule).done());
    for (const std::string& text : preview)
      lines.push_back(LineMaker(width, columnsOf).add("  " + text, Style::plain).done());
  }

  LineMaker bottom(width, columnsOf);
  if (!state.ended.empty()) {
    bottom.add(state.ended, Style::alarm).fill(Style::alarm);
  } else if (!state.question.empty()) {
    bottom.add(state.question, Style::alarm).fill(Style::alarm);
  } else if (!state.notice.empty()) {
    bottom.add("✉ " + state.notice + (state.noticeClickable ? "  [F2]" : ""), Style::notice).fill(Style::notice);
  } else {
    bottom.add(keysHelp(state), Style::dim);
  }
  lines.push_back(bottom.done());
  if (static_cast<int>(lines.size()) > height) lines.resize(static_cast<std::size_t>(height));
  return layout;
}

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
