// The file system as the picker and the dropped-path check see it: a folder's entries
// and whether a path is there. The picker takes listFolder as a parameter so that its
// tests can hand it folders that cannot be read (root reads every real one).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ferrolan_term {

struct FolderEntry {
  std::string name;
  bool folder = false;  // a folder, or a link to one
};

// A folder with more entries than this shows only the first ones.
inline constexpr std::size_t kMostFolderEntries = 10000;

// The entries of the folder but "." and "..", in no order; false (and why, as the
// system says it) when it cannot be read.
bool listFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error);
using FolderLister = std::function<bool(const std::string&, std::vector<FolderEntry>*, std::string*)>;

// The path names something (a link that leads nowhere does not count).
bool pathExists(const std::string& path);

// The current folder, "/" when it cannot be told.
std::string workingFolder();

}  // namespace ferrolan_term
