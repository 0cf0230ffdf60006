// Small-file reading and the replacing write on Windows files: CreateFileW, and
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, which returns
// only once the move is on the disk (so no folder needs flushing afterwards).
#include <windows.h>

#include <algorithm>

#include "base/small_files.h"

namespace base {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool close() {
    if (!valid()) return true;
    bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

DWORD callLength(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

bool readSmallFile(const std::filesystem::path& path, std::uint64_t limit, std::string* text) {
  // Shared for writing and deleting too, so a reader never stands in a writer's way.
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; pipes and devices are
  // no disk files.
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return false;
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) return false;
  std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), content.data() + done, callLength(content.size() - done), &got, nullptr) || got == 0)
      return false;
    done += got;
  }
  *text = std::move(content);
  return true;
}

bool writeReplacing(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path temporary = path;
  temporary += ".new";
  {
    FileHandle file(
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD wrote = 0;
      if (!::WriteFile(file.get(), text.data() + done, callLength(text.size() - done), &wrote, nullptr) || wrote == 0)
        return false;
      done += wrote;
    }
    if (!::FlushFileBuffers(file.get()) || !file.close()) return false;
  }
  return ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace base
