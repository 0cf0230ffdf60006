/*
 * Turns a JSON list of effects into records in the same order, and finds the typed part of a
 * launcher query. An object whose type no branch accepts still gives a record, of kind unknown, so
 * the caller can tell that it was there.
 */
#include "host/effects.h"

namespace ferrolan_term {

std::vector<Effect> effectsFromJson(const base::Json& effects) {
  std::vector<Effect> list;
  for (const base::Json& effect : effects.items()) {
    if (!effect.isObject()) continue;
    const std::string& type = effect.get("type").str();
    Effect read;
    if (type == "copy") {
      read = {Effect::Kind::copy, effect.get("text").str(), {}};
    } else if (type == "notify") {
      read = {Effect::Kind::notify, effect.get("text").str(), {}};
    } else if (type == "hide") {
      read.kind = Effect::Kind::hide;
    } else if (type == "keep") {
      read.kind = Effect::Kind::keep;
    } else if (type == "replace") {
      read = {Effect::Kind::replace, {}, effect.get("items")};
    } else if (type == "setQuery") {
      read = {Effect::Kind::setQuery, effect.get("text").str(), {}};
    } else if (type == "open" && effect.get("path").isString()) {
      // The order of the three open branches matters: a string path wins over a url, and the
      // settings address must be tested before the general url or it would become an openUrl. An
      // open with neither string ends as unknown with the text "open".
      read = {Effect::Kind::openPath, effect.get("path").string, {}};
    } else if (type == "open" && effect.get("url").str() == kSettingsAddress) {
      read.kind = Effect::Kind::openSettings;
    } else if (type == "open" && effect.get("url").isString()) {
      read = {Effect::Kind::openUrl, effect.get("url").string, {}};
    } else {
      read = {Effect::Kind::unknown, type, {}};
    }
    list.push_back(std::move(read));
  }
  return list;
}

std::string typedTextOf(std::string_view query, std::string_view keyword) {
  // With keyword "ls", "ls abc" gives "abc", "ls" gives nothing and "lsx" comes back whole, since
  // no space follows the keyword. Just one space is taken off, so "ls  a" gives " a".
  if (query.size() >= keyword.size() && query.substr(0, keyword.size()) == keyword) {
    std::string_view rest = query.substr(keyword.size());
    if (rest.empty()) return {};
    if (rest.front() == ' ') return std::string(rest.substr(1));
  }
  return std::string(query);
}

}  // namespace ferrolan_term
