#include "engine/send/file_collection.h"

#include "engine/send/folder_walk.h"
#include "sdk/text.h"

namespace localsend {

bool collectFiles(const std::vector<std::u16string>& paths, std::vector<OutgoingFile>* files,
                  std::string* error) {
  files->clear();
  for (const auto& path : paths) {
    const auto item = readItem(path);
    if (!item) continue;  // gone since it was chosen
    const std::string name = rendalo::toUtf8(lastComponent(path));
    if (item->kind == ItemKind::folder) {
      // A chosen link to a folder is walked like the folder; only links met inside are not.
      walkFolder(
          path, name, 0,
          [&](const std::u16string& file, const std::string& fileName, std::uint64_t size) {
            files->push_back({file, fileName, size});
            return files->size() <= kMaxSendFiles;
          },
          nullptr);
    } else if (item->kind == ItemKind::file) {
      std::uint64_t size = item->size;
      if (item->link) {
        const auto target = sizeByOpening(path);
        if (!target) continue;
        size = *target;
      }
      files->push_back({path, name, size});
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
