// The screen as lines of styled text, made from the session's ScreenState for a
// terminal of a given size: the query line, the rows (two lines each, the selected
// one marked and highlighted), the selected row's preview, and one line at the bottom
// for the plug-in's end, the latest notice or the keys. Every line already fits.
#pragma once

#include <string>
#include <vector>

#include "host/session.h"
#include "host/terminal_text.h"

namespace ferrolan_term {

enum class Style { plain, keyword, rule, selected, dim, notice, alarm };

struct Segment {
  std::string text;
  Style style = Style::plain;
};

struct ScreenLine {
  std::vector<Segment> segments;
  Style fill = Style::plain;  // the style of the rest of the line
};

struct Layout {
  std::vector<ScreenLine> lines;  // one per terminal line, from the top
  int cursorLine = 0;
  int cursorColumn = 0;
};

Layout layoutScreen(const ScreenState& state, int width, int height, ColumnsOf columnsOf);

// The layout as plain text lines, for tests and logs.
std::vector<std::string> layoutText(const Layout& layout);

}  // namespace ferrolan_term
