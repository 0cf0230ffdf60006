// Windows side of the folder operations: the Downloads known folder,
// GetDiskFreeSpaceExW, and folder walks that never enter a reparse point.
// Folders and partial files are deleted through a handle opened without
// following links (delete on close), so what goes is exactly what was looked
// at.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/receive/receive_folder.h"
#include "engine/receive/safe_names.h"
#include "engine/receive/store_file_system.h"
#include "base/wide_win.h"

namespace localsend {
namespace {

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() || isSeparator(folder.back()) ? folder + name : folder + L'\\' + name;
}

bool isDotName(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Opened for deleting, never through a link; the share modes keep it in place.
// `more` adds the access to list a folder.
SystemHandle openForDeleting(const std::wstring& path, DWORD more = 0) {
  HANDLE opened =
      ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | more, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return SystemHandle(reinterpret_cast<std::intptr_t>(opened));
}

HANDLE nativeOf(const SystemHandle& handle) { return reinterpret_cast<HANDLE>(handle.native()); }

DWORD attributesOf(const SystemHandle& item) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(nativeOf(item), &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Deleted when closed; an open folder that still holds anything is refused.
bool markDeleted(const SystemHandle& item) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(nativeOf(item), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool plainFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Lists folder and calls onEntry with each name but "." and "..".
template <typename OnEntry>
void eachEntry(const std::wstring& folder, OnEntry onEntry) {
  WIN32_FIND_DATAW found;
  HANDLE listing = ::FindFirstFileExW(joined(folder, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    if (!isDotName(found.cFileName)) onEntry(found);
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
}

// Calls onFolder with the name of each subfolder of the open folder that is no
// reparse point. Listed from the handle itself: a second open of the folder
// would have to share the delete access the handle holds.
template <typename OnFolder>
void eachPlainSubfolder(const SystemHandle& folder, OnFolder onFolder) {
  std::vector<std::uint64_t> buffer(2048);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
  FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(nativeOf(folder), kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
    kind = FileFullDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L".." && plainFolder(entry->FileAttributes)) onFolder(name);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

// Removes folder when, after its empty subfolders went, it holds nothing.
void removeWhenEmpty(const std::wstring& folder, int depth) {
  SystemHandle held = openForDeleting(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE);
  if (!held.valid() || !plainFolder(attributesOf(held))) return;
  if (depth < 32) {
    eachPlainSubfolder(held, [&](const std::wstring& name) { removeWhenEmpty(joined(folder, name), depth + 1); });
  }
  markDeleted(held);
}

}  // namespace

std::u16string defaultReceiveFolder() {
  PWSTR path = nullptr;
  std::u16string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path)) && path != nullptr) {
    for (const wchar_t* at = path; *at != L'\0'; ++at) folder += static_cast<char16_t>(*at);
  }
  ::CoTaskMemFree(path);
  return folder;
}

std::uint64_t freeSpace(const std::u16string& path) {
  ULARGE_INTEGER freeToCaller{};
  if (!::GetDiskFreeSpaceExW(base::wide(path).c_str(), &freeToCaller, nullptr, nullptr)) return 0;
  return freeToCaller.QuadPart;
}

void removeEmptyFolders(const std::u16string& path) {
  std::wstring native = base::wide(path);
  while (native.size() > 3 && isSeparator(native.back())) native.pop_back();
  if (native.empty()) return;
  removeWhenEmpty(native, 1);
}

unsigned sweepPartialFiles(const std::u16string& folder) {
  if (folder.empty()) return 0;
  std::wstring native = base::wide(folder);
  unsigned deleted = 0;
  eachEntry(native, [&](const WIN32_FIND_DATAW& entry) {
    std::u16string name;
    for (const wchar_t* at = entry.cFileName; *at != L'\0'; ++at) name += static_cast<char16_t>(*at);
    if (!isPartialFileName(name)) return;
    // Only a plain file can be a partial file; its mark is read from the handle
    // that deletes it.
    SystemHandle file = openForDeleting(joined(native, entry.cFileName));
    if (!file.valid() || ::GetFileType(nativeOf(file)) != FILE_TYPE_DISK) return;
    DWORD attributes = attributesOf(file);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return;
    }
    if (partialMarkOf(file) == PartialMark::unmarked) return;  // someone else's file of that name
    if (markDeleted(file)) ++deleted;
  });
  return deleted;
}

}  // namespace localsend
