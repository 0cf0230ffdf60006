// The folder operations around receiving: the default receive folder, making a
// folder, the check that a folder can take files, its free space, removing the
// empty folders a failed session made, and sweeping partial files an earlier run
// left. Used by the receiver and by the plug-in core at start.
#pragma once

#include <cstdint>
#include <string>

namespace localsend {

// The user's download folder (XDG_DOWNLOAD_DIR, else ~/Downloads); empty when no
// home folder is known.
std::u16string defaultReceiveFolder();

// True when path is a folder afterwards (made with its parents when missing).
bool ensureFolder(const std::u16string& path);

// True when path is a folder, or does not exist yet and its nearest existing
// ancestor is a folder.
bool folderUsable(const std::u16string& path);

// Bytes free to this user on path's file system; 0 when unknown.
std::uint64_t freeSpace(const std::u16string& path);

// Removes path and the folders below it when they hold no file. Never deletes a
// file and never follows a link; goes at most 32 levels deep.
void removeEmptyFolders(const std::u16string& path);

// Deletes the partial files an earlier run left directly in folder: plain files (not
// links, not folders) named like partial files that carry the partial-file mark.
// Where the file system keeps no such mark, the name alone decides, so there a file
// of the user named like a partial file would go too. Gives how many were deleted.
unsigned sweepPartialFiles(const std::u16string& folder);

}  // namespace localsend
