/*
 * Judges by pathKind whether a path is a folder or could become one. ensureFolder creates what is
 * missing, while folderUsable only looks and changes nothing.
 */
#include "engine/receive/receive_folder.h"

#include "engine/receive/store_file_system.h"

namespace localsend {

bool ensureFolder(const std::u16string& path) {
  switch (pathKind(path)) {
    case PathKind::folder:
      return true;
    case PathKind::missing:
      return !path.empty() && makeFolders(path) == 0;
    default:
      return false;
  }
}

bool folderUsable(const std::u16string& path) {
  // Trailing separators go, but three characters stay so that a root like "C:\" keeps its own.
  std::u16string current = path;
  while (current.size() > 3 && (current.back() == u'/' || current.back() == u'\\')) current.pop_back();
  if (current.empty()) return false;
  for (;;) {
    switch (pathKind(current)) {
      case PathKind::folder:
        return true;
      case PathKind::other:
      case PathKind::unreadable:
        return false;
      case PathKind::missing:
        break;
    }
    // Not there yet: what counts is the nearest ancestor that exists.
    std::size_t cut = current.find_last_of(u"/\\");
    if (cut == std::u16string::npos) return false;
    // For a missing "/a/b" this tries "/a", then "/"; a cut at 0 keeps the slash.
    current = cut == 0 ? current.substr(0, 1) : current.substr(0, cut);
  }
}

}  // namespace localsend
