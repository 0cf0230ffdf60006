#include "engine/send/file_collection.h"

#include "engine/send/folder_walk.h"
#include "base/path_component.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr const char* kGone = "gone, or cannot be looked at";
constexpr const char* kNotFileOrFolder = "not a file or folder";
constexpr const char* kUnreadableLink = "a link whose target cannot be opened";
constexpr const char* kUnreadable = "cannot be read";
constexpr const char* kLinkedFolder = "a link to a folder";
constexpr const char* kUnlistable = "a folder that cannot be listed";
constexpr const char* kTooDeep = "more than 32 folders below the chosen one";
// Only files travel: a folder goes as part of the names of the files in it.
constexpr const char* kEmptyFolder = "an empty folder (only the files in folders are sent)";

// The send's own walk of the chosen folders: the same files walkFolder gives, and
// also what it leaves out, so the user learns which items did not go.
class Collector {
 public:
  Collector(std::vector<OutgoingFile>* files, std::vector<SkippedItem>* skipped, UnreadableFiles unreadable)
      : files_(files), skipped_(skipped), unreadable_(unreadable) {}

  // False once there are more files than a send carries.
  bool addFile(const std::u16string& path, const std::string& name, std::uint64_t size) {
    files_->push_back({path, name, size});
    return files_->size() <= kMaxSendFiles;
  }

  void skip(const std::u16string& path, const char* reason) {
    ++skips_;
    if (skipped_) skipped_->push_back({path, reason});
  }

  // Links met inside are never followed into folders (they may lead back up or out
  // of the tree); a link to a file goes with its target's size.
  bool addFolder(const std::u16string& folder, const std::string& prefix, int depth) {
    if (depth > kMaxFolderDepth) {
      skip(folder, kTooDeep);
      return true;
    }
    const std::size_t filesBefore = files_->size();
    const std::size_t skipsBefore = skips_;
    const std::size_t emptyBefore = emptySkips_;
    const ListResult result = listFolder(folder, [&](const FolderEntry& entry) {
      const std::u16string path = joinPath(folder, entry.name);
      const std::string name = prefix + "/" + base::toUtf8(entry.name);
      switch (entry.info.kind) {
        case ItemKind::file:
          return addLinkedOrPlainFile(path, name, entry.info);
        case ItemKind::folder:
          if (entry.info.link) {
            skip(path, kLinkedFolder);
            return true;
          }
          return addFolder(path, name, depth + 1);
        case ItemKind::other:
          skip(path, kNotFileOrFolder);
          return true;
      }
      return true;
    });
    if (result == ListResult::unlistable) skip(folder, kUnlistable);
    // A tree of folders without a file is named once, by its top.
    const std::size_t emptyInside = emptySkips_ - emptyBefore;
    if (result == ListResult::listed && files_->size() == filesBefore && skips_ - skipsBefore == emptyInside) {
      skips_ -= emptyInside;
      emptySkips_ = emptyBefore;
      if (skipped_) skipped_->resize(skipped_->size() - emptyInside);
      skip(folder, kEmptyFolder);
      ++emptySkips_;
    }
    return result != ListResult::stopped;
  }

  bool addLinkedOrPlainFile(const std::u16string& path, const std::string& name, const ItemInfo& info) {
    std::uint64_t size = info.size;
    if (info.link) {
      const auto target = sizeByOpening(path);
      if (!target) {
        skip(path, kUnreadableLink);
        return true;
      }
      size = *target;
    }
    if (unreadable_ == UnreadableFiles::leftOut && !opensForReading(path)) {
      skip(path, kUnreadable);
      return true;
    }
    return addFile(path, name, size);
  }

 private:
  std::vector<OutgoingFile>* files_;
  std::vector<SkippedItem>* skipped_;
  UnreadableFiles unreadable_;
  std::size_t skips_ = 0;       // every item skipped, also when skipped_ is null
  std::size_t emptySkips_ = 0;  // of those, the empty folders
};

}  // namespace

bool collectFiles(const std::vector<std::u16string>& paths, std::vector<OutgoingFile>* files, std::string* error,
                  std::vector<SkippedItem>* skipped, UnreadableFiles unreadable) {
  files->clear();
  if (skipped) skipped->clear();
  Collector collector(files, skipped, unreadable);
  for (const auto& path : paths) {
    const auto item = readItem(path);
    if (!item) {
      collector.skip(path, kGone);
      continue;
    }
    const std::string name = base::toUtf8(base::lastComponent(path));
    if (item->kind == ItemKind::folder) {
      // A chosen link to a folder is walked like the folder; only links met inside are not.
      collector.addFolder(path, name, 0);
    } else if (item->kind == ItemKind::file) {
      collector.addLinkedOrPlainFile(path, name, *item);
    } else {
      collector.skip(path, kNotFileOrFolder);
    }
    if (files->size() > kMaxSendFiles) {
      files->clear();
      *error = "more than 10,000 files";
      return false;
    }
  }
  if (files->empty()) {
    *error = "no files (empty folders, or gone)";
    return false;
  }
  return true;
}

}  // namespace localsend
