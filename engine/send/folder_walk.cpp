/*
 * Joins paths, tells network paths from local ones and walks a folder tree by recursion through
 * listFolder. Files go to onFile as soon as they are found, so nothing is gathered here. A false
 * from either callback travels up through each listing as `stopped` and ends the whole walk.
 */
#include "engine/send/folder_walk.h"

#include "base/text.h"

namespace localsend {
namespace {

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

std::u16string joinPath(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && isSeparator(folder.back())) return folder + name;
  return folder + u'/' + name;
}

bool isNetworkPath(std::u16string_view path) {
  constexpr std::u16string_view kUncPrefix = u"\\\\?\\UNC\\";
  constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
  // Must come before the shorter prefix, which it starts with: stripped to "UNC\server\share", the
  // path would no longer look like a share. Stripping "\\?\C:\x" to "C:\x" is needed because the
  // prefix's own two separators would pass for a share.
  if (path.starts_with(kUncPrefix)) return true;
  if (path.starts_with(kLongPrefix)) path.remove_prefix(kLongPrefix.size());
  if (path.size() < 2) return false;
  if (isSeparator(path[0]) && isSeparator(path[1])) return true;
  // A mapped drive or a mounted share looks like any local folder; only the system tells.
  return onNetworkFileSystem(std::u16string(path));
}

bool walkFolder(const std::u16string& folder, const std::string& prefix, int depth, const OnWalkedFile& onFile,
                const BeforeFolder& beforeFolder) {
  // True, not false, so that only this branch is skipped and its siblings are still walked.
  if (depth > kMaxFolderDepth) return true;
  if (beforeFolder && !beforeFolder()) return false;
  const ListResult result = listFolder(folder, [&](const FolderEntry& entry) {
    const std::u16string path = joinPath(folder, entry.name);
    const std::string name = prefix + "/" + base::toUtf8(entry.name);
    switch (entry.info.kind) {
      case ItemKind::file: {
        std::uint64_t size = entry.info.size;
        if (entry.info.link) {
          const auto target = sizeByOpening(path);
          if (!target) return true;
          size = *target;
        }
        return onFile(path, name, size);
      }
      case ItemKind::folder:
        // Linked folders are never followed: they may lead back up or out of the tree.
        if (entry.info.link) return true;
        return walkFolder(path, name, depth + 1, onFile, beforeFolder);
      case ItemKind::other:
        return true;
    }
    return true;
  });
  return result != ListResult::stopped;
}

}  // namespace localsend
