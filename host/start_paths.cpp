/*
 * Sorts paths by what pathFault finds at the time of the call, then words the refused ones as one
 * line.
 */
#include "host/start_paths.h"

#include "host/language.h"

namespace ferrolan_term {

std::vector<std::string> offerablePaths(const std::vector<std::string>& paths, std::vector<RefusedPath>* refused) {
  std::vector<std::string> offerable;
  for (const std::string& path : paths) {
    if (std::optional<PathFault> fault = pathFault(path)) {
      // Appended without clearing, so entries the caller already had in refused stay in front.
      refused->push_back({path, *fault});
    } else {
      offerable.push_back(path);
    }
  }
  return offerable;
}

std::string refusedPathsText(const std::vector<RefusedPath>& refused, std::string_view locale) {
  if (refused.empty()) return {};
  std::string text = pick(locale, "这些不能发：", "Not offered: ");
  // Two refusals give, for example, "Not offered: a (not found), b (cannot be read)".
  for (std::size_t i = 0; i < refused.size(); ++i) {
    if (i > 0) text += pick(locale, "、", ", ");
    text += refused[i].path;
    text += refused[i].fault == PathFault::missing ? pick(locale, "（不存在）", " (not found)")
                                                   : pick(locale, "（读不了）", " (cannot be read)");
  }
  return text;
}

}  // namespace ferrolan_term
