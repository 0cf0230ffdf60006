// Not yet on Windows: the local file system is not read; nothing can be looked at or listed, no path is a network share.
#include "engine/send/folder_walk.h"

namespace localsend {

std::optional<ItemInfo> readItem(const std::u16string&) { return std::nullopt; }

std::optional<std::uint64_t> sizeByOpening(const std::u16string&) { return std::nullopt; }

FileMetadata fileTimesOf(const std::u16string&) { return FileMetadata(); }

bool onNetworkFileSystem(const std::u16string&) { return false; }

ListResult listFolder(const std::u16string&, const std::function<bool(const FolderEntry&)>&) {
  return ListResult::unlistable;
}

}  // namespace localsend
