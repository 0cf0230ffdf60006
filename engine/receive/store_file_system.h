// The file-system calls of the received-file store, in the store's own terms; the
// Linux side is store_file_system_posix.cpp. Paths are UTF-16 and use kPathSeparator.
// Everything below a receive folder is reached from the folder's open handle without
// following symbolic links, so a link inside the receive folder cannot send a write
// anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/file_time.h"

namespace localsend {

// Owner of an open file or folder of the system.
class SystemHandle {
 public:
  SystemHandle() = default;
  explicit SystemHandle(std::intptr_t native) : native_(native) {}
  ~SystemHandle() { close(); }
  SystemHandle(SystemHandle&& other) noexcept : native_(other.release()) {}
  SystemHandle& operator=(SystemHandle&& other) noexcept;
  SystemHandle(const SystemHandle&) = delete;
  SystemHandle& operator=(const SystemHandle&) = delete;

  bool valid() const { return native_ != kNone; }
  std::intptr_t native() const { return native_; }
  void close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t release() {
    std::intptr_t native = native_;
    native_ = kNone;
    return native;
  }
  std::intptr_t native_ = kNone;
};

// Results of the calls below are 0 for success or the system's error number.
// True for the error that says the name is already taken.
bool nameTaken(int error);
// True for the error that says the file system keeps no origin mark.
bool lacksOriginMarks(int error);

// Anything at path, a symbolic link included (it is not followed).
bool pathExists(const std::u16string& path);

enum class PathKind { folder, other, missing, unreadable };
// What path is, following links; missing also when a folder on the way is a file.
PathKind pathKind(const std::u16string& path);

// Makes path and its missing parents; an existing folder is success.
int makeFolders(const std::u16string& path);

// Opens folder `relative` below `root`, making what is missing of both. root is
// the user's own folder and may be reached through links; nothing below it is.
// An empty relative opens root.
std::optional<SystemHandle> openFolderBelow(const std::u16string& root, const std::u16string& relative, int* error);

// Makes a new file `name` in folder, refusing a name that exists (a link too),
// opened for sequential writing.
std::optional<SystemHandle> createNewFile(const SystemHandle& folder, const std::u16string& name, int* error);

// Writes some of bytes; gives the count written, 0 with *error on failure.
std::size_t writeSome(const SystemHandle& file, std::string_view bytes, int* error);

// Sets the origin mark (the page a download came from) on an open file.
int markOrigin(const SystemHandle& file, std::string_view origin);
// A key naming the volume the open file is on, for reporting once per volume.
std::string volumeOf(const SystemHandle& file);

// The partial-file mark: set on every partial file when it is made and taken off
// before it gets its final name, so the sweep at start deletes only partial files
// this program made and never a file of the user that merely has such a name. A file
// system that keeps no such mark gives lacksOriginMarks errors; there the sweep falls
// back to the name alone.
// Taking off a mark that is not there succeeds.
int markPartial(const SystemHandle& file);
int unmarkPartial(const SystemHandle& file);
// Takes the mark off a closed file by its name, for a file whose open handle kept it.
int unmarkPartialAt(const SystemHandle& folder, const std::u16string& name);
enum class PartialMark { marked, unmarked, notKept };
PartialMark partialMarkOf(const SystemHandle& file);

// Sets the modification and access times of an open file; a time not given is left
// as it is.
int setFileTimes(const SystemHandle& file, const FileMetadata& times);

// Moves a name without ever replacing what is at the target.
int renameNoReplace(const SystemHandle& fromFolder, const std::u16string& fromName, const SystemHandle& toFolder,
                    const std::u16string& toName);

int removeFile(const SystemHandle& folder, const std::u16string& name);

}  // namespace localsend
