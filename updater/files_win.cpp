// The swap's file operations on Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING
// (an existing target is never replaced) and with MOVEFILE_WRITE_THROUGH (the move is on
// disk when it returns); folders listed with FindFirstFileExW. A reparse point (a
// symbolic link or a junction) is removed as itself and never entered.
#include <windows.h>

#include "base/wide_win.h"
#include "updater/files.h"

namespace ostrival {
namespace {

std::string utf8Name(const wchar_t* name) {
  int length = ::WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

bool isGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::optional<std::vector<std::wstring>> namesIn(const std::wstring& folder) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::wstring> names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(std::move(name));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return names;
}

// Removes one entry whose attributes are known; every entry of a folder is tried even
// after one failed.
bool removeEntry(const std::wstring& path, DWORD attributes) {
  // Read-only files and folders refuse deletion until the attribute is gone.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder) return ::DeleteFileW(path.c_str()) || isGone(::GetLastError());
  bool contentsRemoved = true;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    auto names = namesIn(path);
    contentsRemoved = names.has_value();
    for (const std::wstring& name : names.value_or(std::vector<std::wstring>())) {
      std::wstring inner = path + L"\\" + name;
      DWORD innerAttributes = ::GetFileAttributesW(inner.c_str());
      if (innerAttributes == INVALID_FILE_ATTRIBUTES) {
        if (!isGone(::GetLastError())) contentsRemoved = false;
        continue;
      }
      if (!removeEntry(inner, innerAttributes)) contentsRemoved = false;
    }
  }
  bool removed = ::RemoveDirectoryW(path.c_str()) || isGone(::GetLastError());
  return contentsRemoved && removed;
}

}  // namespace

MoveFailure moveEntry(const std::string& from, const std::string& to, int* error) {
  if (::MoveFileExW(base::wide(from).c_str(), base::wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return MoveFailure::none;
  DWORD failure = ::GetLastError();
  if (error != nullptr) *error = static_cast<int>(failure);
  // Held open by a program that is still ending, or scanned just now: worth another try.
  bool busy = failure == ERROR_ACCESS_DENIED || failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION;
  return busy ? MoveFailure::retry : MoveFailure::stop;
}

bool entryExists(const std::string& path) {
  return ::GetFileAttributesW(base::wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolder(const std::string& path) {
  return ::CreateDirectoryW(base::wide(path).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

std::optional<std::vector<std::string>> listFolder(const std::string& path) {
  auto names = namesIn(base::wide(path));
  if (!names) return std::nullopt;
  std::vector<std::string> utf8;
  for (const std::wstring& name : *names) utf8.push_back(utf8Name(name.c_str()));
  return utf8;
}

bool removeTree(const std::string& path) {
  std::wstring wide = base::wide(path);
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return isGone(::GetLastError());
  return removeEntry(wide, attributes);
}

}  // namespace ostrival
