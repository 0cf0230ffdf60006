// Windows side of the upload source: CreateFileW with
// FILE_FLAG_SEQUENTIAL_SCAN, shared for reading, writing and deleting so the
// sender never locks the user out of the file. The handle lives in the header's
// int: Windows handles fit 32 bits (HandleToLong). Failures give the system's
// error numbers.
#include <windows.h>

#include <algorithm>

#include "engine/send/upload_source.h"

namespace localsend {
namespace {

HANDLE handleOf(int stored) { return LongToHandle(stored); }

}  // namespace

UploadSource::~UploadSource() {
  if (fd_ != -1) ::CloseHandle(handleOf(fd_));
}

bool UploadSource::open(const std::u16string& path, int* errorNumber) {
  std::wstring native(path.begin(), path.end());
  HANDLE opened = ::CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    *errorNumber = static_cast<int>(::GetLastError());
    return false;
  }
  fd_ = HandleToLong(opened);
  // Pipes and devices are no disk files; a folder does not open without backup
  // semantics.
  LARGE_INTEGER size{};
  if (::GetFileType(opened) != FILE_TYPE_DISK) {
    *errorNumber = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!::GetFileSizeEx(opened, &size)) {
    *errorNumber = static_cast<int>(::GetLastError());
    return false;
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::int64_t UploadSource::read(void* buffer, std::size_t capacity) {
  DWORD got = 0;
  DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
  if (!::ReadFile(handleOf(fd_), buffer, asked, &got, nullptr)) return -1;
  return got;
}

}  // namespace localsend
