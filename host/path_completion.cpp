#include "host/path_completion.h"

#include "base/text.h"

namespace ferrolan_term {

bool entryShown(std::string_view typed, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (typed.empty() || typed[0] != '.')) return false;
  return name.substr(0, typed.size()) == typed;
}

std::string completedName(std::string_view typed, const std::vector<FolderEntry>& entries) {
  const FolderEntry* firstShown = nullptr;
  std::string_view common;
  std::size_t shown = 0;
  for (const FolderEntry& entry : entries) {
    if (!entryShown(typed, entry.name)) continue;
    if (shown++ == 0) {
      firstShown = &entry;
      common = entry.name;
      continue;
    }
    std::size_t same = 0;
    while (same < common.size() && same < entry.name.size() && common[same] == entry.name[same]) ++same;
    common = common.substr(0, same);
  }
  if (shown == 0) return std::string(typed);
  if (shown == 1) return firstShown->name + (firstShown->folder ? "/" : "");
  // Bytes shared may end inside a character ("中" and "丰" share two): cut back to
  // the start of the character the first name goes on with.
  return base::cutUtf8(firstShown->name, common.size());
}

}  // namespace ferrolan_term
