// Where the files of one accepted session go: a free target path inside the receive
// folder for each file, numbered on collisions with the disk and with the session's
// own earlier files. One FileStore belongs to one session; the receiver calls
// targetPath under its mutex, so parallel uploads never get the same path.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace localsend {

// Full paths longer than this put the file straight into the receive folder.
inline constexpr std::size_t kMaxFullPathUnits = 240;

// Orders UTF-16 text ordinally, ignoring ASCII case.
struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

class FileStore {
 public:
  explicit FileStore(std::u16string root);

  // A full path for a relative path made by safeRelativePath, reserved so no later
  // call gives it again. Files of one top folder share one chosen folder; a top
  // folder whose name is taken on disk gets " (1)" and so on. A file name that looks
  // like a partial file is changed (unlikePartialFileName).
  std::u16string targetPath(const std::u16string& relative);

  // root + each chosen top folder: what to remove again (when empty) after a
  // session that did not end well.
  std::vector<std::u16string> madeFolders() const;

 private:
  bool taken(const std::u16string& full) const;

  std::u16string root_;
  std::map<std::u16string, std::u16string, NoCaseLess> topFolders_;
  std::set<std::u16string, NoCaseLess> reserved_;
};

}  // namespace localsend
