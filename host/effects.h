// The effects that answer an action or sit in a notification's click, read from
// their JSON into plain records the session carries out in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace ferrolan_term {

struct Effect {
  enum class Kind { copy, notify, hide, keep, replace, openPath, openUrl, openSettings, setQuery, unknown };
  Kind kind = Kind::unknown;
  std::string text;  // copy, notify, setQuery: the text; openPath, openUrl: the target; unknown: the type
  base::Json items;  // replace: the rows
};

// The address that opens the plug-in's settings instead of a browser.
inline constexpr std::string_view kSettingsAddress = "rendalo:settings";

// Elements that are not objects are skipped.
std::vector<Effect> effectsFromJson(const base::Json& effects);

// The launcher's query is "keyword text": what setQuery puts after the keyword. A
// query for another keyword is kept whole.
std::string typedTextOf(std::string_view query, std::string_view keyword);

}  // namespace ferrolan_term
