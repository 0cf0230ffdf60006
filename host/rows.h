// The rows of a query answer as the host shows them: texts, the plain symbol for the
// row's glyph icon, its preview, its actions, and the row's JSON exactly as the
// plug-in gave it (sent back as the "item" of an action).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace ferrolan_term {

struct RowAction {
  std::string id;
  std::string title;
  std::string key;  // "Enter" or "Ctrl+Enter"
};

struct Row {
  std::string id;
  std::string title;
  std::string subtitle;
  std::string subtitleAway;  // shown instead of subtitle while the row is not selected
  std::string symbol;        // one plain symbol for the icon; " " when it has none
  std::string preview;
  std::vector<RowAction> actions;
  base::Json json;
};

// At most `most` rows; elements that are not objects are skipped.
std::vector<Row> rowsFromJson(const base::Json& items, std::size_t most);

// The row's action run by key; nullptr when it has none.
const RowAction* actionForKey(const Row& row, std::string_view key);

// "glyph:U+E7BA" and the like as a plain symbol a terminal can draw.
std::string iconSymbol(std::string_view icon);

}  // namespace ferrolan_term
