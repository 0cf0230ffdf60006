/*
 * Turns the JSON items of an answer into Row records and looks up what is needed to show and run
 * them. rowsFromJson() fills each row and calls iconSymbol() for its symbol, and actionForKey()
 * later finds the action that belongs to a key.
 */
#include "host/rows.h"

namespace ferrolan_term {
namespace {

struct Glyph {
  const char* icon;
  const char* symbol;
};

// Searched from the top for an exact match of the icon text.
constexpr Glyph kGlyphs[] = {
    {"glyph:U+E7BA", "!"},  // warning
    {"glyph:U+E946", "i"},  // info
    {"glyph:U+E896", "↓"},  // download
    {"glyph:U+E8BD", "✉"},  // message
    {"glyph:U+E8B7", "▣"},  // folder
    {"glyph:U+E724", "↑"},  // send
    {"glyph:U+E721", "⌕"},  // search
    {"glyph:U+E8A5", "+"},  // attachment
    {"glyph:U+E8EA", "▯"},  // phone
    {"glyph:U+E774", "◎"},  // web
    {"glyph:U+E968", "▤"},  // server, terminal
    {"glyph:U+E7F4", "▭"},  // computer
};

}  // namespace

std::vector<Row> rowsFromJson(const base::Json& items, std::size_t most) {
  std::vector<Row> rows;
  for (const base::Json& item : items.items()) {
    // Counts the rows made, not the elements seen, so skipped elements do not use up the limit.
    if (rows.size() >= most) break;
    if (!item.isObject()) continue;
    Row row;
    row.id = item.get("id").str();
    row.title = item.get("title").str();
    row.subtitle = item.get("subtitle").str();
    row.subtitleAway = item.get("subtitleAway").str();
    row.symbol = iconSymbol(item.get("icon").str());
    row.preview = item.get("preview").get("text").str();
    for (const base::Json& action : item.get("actions").items()) {
      row.actions.push_back({action.get("id").str(), action.get("title").str(), action.get("key").str()});
    }
    row.json = item;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first match wins. The pointer leads into row.actions and is good only while that row lives
// and its actions stay unchanged.
const RowAction* actionForKey(const Row& row, std::string_view key) {
  for (const RowAction& action : row.actions) {
    if (action.key == key) return &action;
  }
  return nullptr;
}

// "glyph:U+E721" gives "⌕", an empty icon a blank, and an icon that is not in the table a bullet.
std::string iconSymbol(std::string_view icon) {
  if (icon.empty()) return " ";
  for (const Glyph& glyph : kGlyphs) {
    if (icon == glyph.icon) return glyph.symbol;
  }
  return "•";
}

}  // namespace ferrolan_term
