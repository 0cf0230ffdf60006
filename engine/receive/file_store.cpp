/*
 * Turns relative paths into full targets below root_ and remembers two things between calls: the
 * folder chosen for each top folder, in topFolders_, and the paths given out, in reserved_.
 * targetPath() settles the top folder first, then shortens and numbers the file name.
 */
#include "engine/receive/file_store.h"

#include <algorithm>

#include "engine/receive/safe_names.h"
#include "engine/receive/store_file_system.h"

namespace localsend {
namespace {

constexpr unsigned kLastNumber = 9999;

}  // namespace

bool NoCaseLess::operator()(const std::u16string& a, const std::u16string& b) const {
  // "Photo.jpg" and "photo.JPG" come out as equal, so they are one key in the map and the set.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return asciiUpper(x) < asciiUpper(y); });
}

FileStore::FileStore(std::u16string root) : root_(std::move(root)) {
  if (!root_.empty() && root_.back() != kPathSeparator) root_ += kPathSeparator;
}

bool FileStore::taken(const std::u16string& full) const { return reserved_.count(full) > 0 || pathExists(full); }

std::u16string FileStore::targetPath(const std::u16string& relative) {
  std::u16string path = relative;
  std::size_t firstSlash = path.find(kPathSeparator);
  if (firstSlash != std::u16string::npos) {
    std::u16string top = path.substr(0, firstSlash);
    auto known = topFolders_.find(top);
    // Looked up before the disk is asked: once the first file has made "Trip", the second would
    // otherwise find that name taken and get another folder.
    if (known == topFolders_.end()) {
      std::u16string chosen = top;
      for (unsigned n = 1; n <= kLastNumber && taken(root_ + chosen); ++n) {
        chosen = numberedName(top, n, true);
      }
      known = topFolders_.emplace(top, chosen).first;
    }
    path = known->second + path.substr(firstSlash);
  }

  std::u16string full = root_ + path;
  std::size_t lastSlash = full.rfind(kPathSeparator);
  // Without a separator, npos + 1 wraps to 0: the folder is empty and the name is the whole path.
  std::u16string folder = full.substr(0, lastSlash + 1);
  std::u16string fileName = full.substr(lastSlash + 1);
  if (full.size() > kMaxFullPathUnits) {
    // With a root_ of 100 units the limit is 132, so 232 in all, which leaves 8 units for a
    // number.
    std::size_t limit = root_.size() + 16 < kMaxFullPathUnits ? 232 - root_.size() : 16;
    folder = root_;
    fileName = cutName(fileName, limit);
  }
  // Named like a partial file, a received file would be taken for one by the sweep.
  fileName = unlikePartialFileName(fileName);
  full = folder + fileName;
  // After the last number the candidate is kept: the rename numbers again.
  for (unsigned n = 1; n <= kLastNumber && taken(full); ++n) {
    full = folder + numberedName(fileName, n, false);
  }
  reserved_.insert(full);
  return full;
}

std::vector<std::u16string> FileStore::madeFolders() const {
  std::vector<std::u16string> folders;
  for (const auto& [top, chosen] : topFolders_) folders.push_back(root_ + chosen);
  return folders;
}

}  // namespace localsend
