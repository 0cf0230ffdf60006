// The file operations of the swap, one system call's worth each. Paths are full paths
// with kPathSeparator ("/" on Linux, a backslash on Windows, which takes "/" as well).
// Links are never followed: an entry that is a link is the link.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostrival {

// The separator the updater joins paths with (system_names_*.cpp).
extern const char kPathSeparator;

enum class MoveFailure {
  none,
  retry,  // the entry is busy or its folder refuses us just now: worth trying again
  stop,   // the move cannot succeed (target exists, source missing, another volume, ...)
};

// Renames from -> to without ever replacing an existing target, then makes the change
// durable. On failure the system's error number goes to *error.
MoveFailure moveEntry(const std::string& from, const std::string& to, int* error);

// True when something (a file, folder or link) has that path.
bool entryExists(const std::string& path);

// Makes the folder; true when it was made or already existed.
bool makeFolder(const std::string& path);

// Names in the folder except "." and ".."; nullopt when it cannot be listed.
std::optional<std::vector<std::string>> listFolder(const std::string& path);

// Removes the entry and, for a real folder, everything in it, making read-only things
// writable on the way. A link (even to a folder) is removed as a link, never followed.
// True when nothing is left; a path with nothing there is already true.
bool removeTree(const std::string& path);

}  // namespace ostrival
