// Reading what the user chose to send from the local file system: what a chosen path
// is, folder listings, sizes and times behind links, and whether a path lies on a
// network share.
// Shared by collectFiles (the exact files of a send) and summarize (the send view's
// quick count). The OS calls live in folder_walk_posix.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/file_time.h"

namespace localsend {

// Folders deeper than this below the chosen one are skipped without a word.
inline constexpr int kMaxFolderDepth = 32;

enum class ItemKind { file, folder, other };

// What a directory entry or a chosen path is. A symbolic link has `link` set, `kind`
// folder when its target is a folder and file otherwise (also when the target is gone);
// its `size` is the link's own, so callers take the target's with sizeByOpening.
// `other` is anything that is neither a plain file nor a folder (pipes, sockets,
// devices): such items are never sent, since reading them could block or never end.
struct ItemInfo {
  ItemKind kind = ItemKind::other;
  bool link = false;
  std::uint64_t size = 0;
};

struct FolderEntry {
  std::u16string name;
  ItemInfo info;
};

// --- OS layer -------------------------------------------------------------------

// None when the path is gone or cannot be looked at.
std::optional<ItemInfo> readItem(const std::u16string& path);

// The size of the plain file at `path`, following links, read from an opened handle
// that asks for no data access (so unreadable files and pipes never block it). None
// when it cannot be opened or is not a plain file.
std::optional<std::uint64_t> sizeByOpening(const std::u16string& path);

// True when the file at `path` opens for reading now, following links; a pipe's open
// never waits for a writer.
bool opensForReading(const std::u16string& path);

// The modification and access times of the file at path, following links as the
// upload opens it; neither when it cannot be looked at.
FileMetadata fileTimesOf(const std::u16string& path);

// True when a local path lies on a network drive. Linux: an absolute path (or, when
// it does not exist, its nearest existing folder) on an NFS, SMB/CIFS or FUSE file
// system. Windows: a path with a drive letter whose drive is remote (GetDriveTypeW).
// Any other path is false.
bool onNetworkFileSystem(const std::u16string& path);

enum class ListResult { listed, stopped, unlistable };

// Calls onEntry for every entry but "." and "..", hidden ones included, in the order
// the system gives them, until it returns false (`stopped`). `unlistable` when the
// folder cannot be opened. Entries that vanish while listed, and names that are not
// UTF-8 (no UTF-16 path could open them again), are left out.
ListResult listFolder(const std::u16string& folder, const std::function<bool(const FolderEntry&)>& onEntry);

// --- Portable helpers -----------------------------------------------------------

// folder + "/" + name, without doubling a separator folder already ends with.
std::u16string joinPath(const std::u16string& folder, const std::u16string& name);

// Share paths ("//server/share", "\\server\share", "\\?\UNC\..."), and absolute paths
// on a network file system. Such paths are counted, never looked into.
bool isNetworkPath(std::u16string_view path);

// onFile(full path, name the receiver sees, size) → false stops everything.
using OnWalkedFile = std::function<bool(const std::u16string& path, const std::string& name, std::uint64_t size)>;
// Called before a folder is listed; false stops everything. May be empty.
using BeforeFolder = std::function<bool()>;

// Walks a folder depth first. Names are prefix + "/" + entry name. Links inside are
// never followed: a link to a file is reported with its target's size (and skipped
// when that cannot be read), a link to a folder is skipped. A folder that cannot be
// listed counts as empty. Returns false when a callback stopped the walk.
bool walkFolder(const std::u16string& folder, const std::string& prefix, int depth, const OnWalkedFile& onFile,
                const BeforeFolder& beforeFolder);

}  // namespace localsend
