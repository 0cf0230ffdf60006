// The partial-file mark here is the hidden attribute, which every Windows disk keeps (FAT too).
// Windows side of the store's file-system calls: CreateFileW with CREATE_NEW for new
// files, MoveFileExW without MOVEFILE_REPLACE_EXISTING for the final rename, the
// Zone.Identifier stream as the origin mark, SetFileTime for the sender's times. A reparse
// point that is a name surrogate (symbolic link, junction) counts as a link. Folder
// handles are held without delete sharing, so a folder below the receive folder cannot be
// renamed or swapped for a link while the store works in it; names below it are reached
// from the path the open handle really has.
#include <windows.h>

#include <string>

#include "engine/receive/store_file_system.h"
#include "base/wide_win.h"

namespace localsend {
namespace {

HANDLE nativeOf(const SystemHandle& handle) { return reinterpret_cast<HANDLE>(handle.native()); }

SystemHandle own(HANDLE handle) { return SystemHandle(reinterpret_cast<std::intptr_t>(handle)); }

int lastError() { return static_cast<int>(::GetLastError()); }

// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack.
constexpr int kStoppedOnLink = 681;

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The path the open file or folder has now, in the "\\?\" form.
std::wstring pathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

std::wstring childOf(HANDLE folder, const std::u16string& name) {
  std::wstring path = pathOf(folder);
  if (path.empty()) return {};
  if (!isSeparator(path.back())) path += L'\\';
  return path + base::wide(name);
}

// A name surrogate is a reparse point that stands for another name: symbolic
// links and junctions. Other reparse points (cloud placeholders, deduplicated
// files) are what they look like.
bool isLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

std::optional<SystemHandle> openFolder(const std::wstring& path, bool followLink, int* error) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE opened = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    *error = lastError();
    return std::nullopt;
  }
  SystemHandle folder = own(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened, &info)) {
    *error = lastError();
    return std::nullopt;
  }
  if (!followLink && isLink(opened)) {
    *error = kStoppedOnLink;
    return std::nullopt;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = ERROR_DIRECTORY;
    return std::nullopt;
  }
  return folder;
}

int setAttributes(const SystemHandle& file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times are left as they are
  basic.FileAttributes = attributes;
  if (!::SetFileInformationByHandle(nativeOf(file), FileBasicInfo, &basic, sizeof basic)) return lastError();
  return 0;
}

bool volumeKeepsNamedStreams(HANDLE file) {
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
  return (flags & FILE_NAMED_STREAMS) != 0;
}

// FILETIME counts 100 ns steps since 1601-01-01 UTC.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

FILETIME toFileTime(const FileTime& time) {
  std::uint64_t ticks =
      static_cast<std::uint64_t>(time.seconds + kSecondsFrom1601To1970) * 10000000u + time.nanoseconds / 100;
  FILETIME converted;
  converted.dwLowDateTime = static_cast<DWORD>(ticks);
  converted.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return converted;
}

}  // namespace

SystemHandle& SystemHandle::operator=(SystemHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = other.release();
  }
  return *this;
}

void SystemHandle::close() {
  if (native_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(release()));
}

bool nameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

bool lacksOriginMarks(int error) { return error == ERROR_NOT_SUPPORTED; }

bool pathExists(const std::u16string& path) {
  // GetFileAttributesW looks at a link itself, never at its target.
  return ::GetFileAttributesW(base::wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

PathKind pathKind(const std::u16string& path) {
  HANDLE opened = ::CreateFileW(base::wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
    return missing ? PathKind::missing : PathKind::unreadable;
  }
  SystemHandle held = own(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened, &info)) return PathKind::unreadable;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
}

int makeFolders(const std::u16string& path) {
  std::wstring native = base::wide(path);
  if (native.empty()) return ERROR_PATH_NOT_FOUND;
  for (std::size_t at = 0; at <= native.size(); ++at) {
    if (at < native.size() && !isSeparator(native[at])) continue;
    std::wstring part = native.substr(0, at);
    // Drive letters, share names and the "\\?\" prefix are no folders to make.
    if (part.empty() || isSeparator(part.back()) || part.back() == L':' || part.back() == L'?') continue;
    if (::CreateDirectoryW(part.c_str(), nullptr)) continue;
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(part.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // "\\server" and "\\server\share" cannot be made but may well exist.
    if (at < native.size() && part.size() > 2 && isSeparator(part[0]) && isSeparator(part[1])) continue;
    return attributes != INVALID_FILE_ATTRIBUTES ? ERROR_DIRECTORY : static_cast<int>(error);
  }
  DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

std::optional<SystemHandle> openFolderBelow(const std::u16string& root, const std::u16string& relative, int* error) {
  if (int made = makeFolders(root); made != 0) {
    *error = made;
    return std::nullopt;
  }
  std::optional<SystemHandle> folder = openFolder(base::wide(root), true, error);
  std::size_t start = 0;
  while (folder && start < relative.size()) {
    std::size_t slash = relative.find(u'/', start);
    if (slash == std::u16string::npos) slash = relative.size();
    std::u16string name = relative.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\:") != std::u16string::npos) {
      *error = ERROR_INVALID_NAME;
      return std::nullopt;
    }
    std::wstring path = childOf(nativeOf(*folder), name);
    if (path.empty()) {
      *error = lastError();
      return std::nullopt;
    }
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = lastError();
      return std::nullopt;
    }
    // Not following: a link in the receive folder fails here instead of being
    // entered.
    folder = openFolder(path, false, error);
  }
  return folder;
}

std::optional<SystemHandle> createNewFile(const SystemHandle& folder, const std::u16string& name, int* error) {
  std::wstring path = childOf(nativeOf(folder), name);
  if (path.empty()) {
    *error = lastError();
    return std::nullopt;
  }
  // A name starting with "." is hidden, as it is on other systems; partial
  // files are.
  DWORD attributes = !name.empty() && name[0] == u'.' ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
  // Delete sharing lets the store rename or delete the file by name while a
  // handle is open.
  HANDLE opened =
      ::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, attributes | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    *error = lastError();
    return std::nullopt;
  }
  return own(opened);
}

std::size_t writeSome(const SystemHandle& file, std::string_view bytes, int* error) {
  constexpr std::size_t kLargestWrite = 0x1000000;
  DWORD wrote = 0;
  DWORD asked = static_cast<DWORD>(bytes.size() < kLargestWrite ? bytes.size() : kLargestWrite);
  if (!::WriteFile(nativeOf(file), bytes.data(), asked, &wrote, nullptr)) {
    *error = lastError();
    return 0;
  }
  if (wrote == 0) {
    *error = ERROR_WRITE_FAULT;
    return 0;
  }
  return wrote;
}

int markOrigin(const SystemHandle& file, std::string_view origin) {
  if (!volumeKeepsNamedStreams(nativeOf(file))) return ERROR_NOT_SUPPORTED;
  std::wstring path = pathOf(nativeOf(file));
  if (path.empty()) return lastError();
  path += L":Zone.Identifier";
  // OPEN_ALWAYS and a cut at the end: the file may still be hidden, and an
  // overwriting open of a hidden file is refused unless it asks for the hidden
  // attribute too.
  HANDLE stream = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream == INVALID_HANDLE_VALUE) return lastError();
  SystemHandle held = own(stream);
  std::string text = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + std::string(origin) + "\r\n";
  DWORD wrote = 0;
  if (!::WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr)) return lastError();
  if (wrote != text.size()) return ERROR_WRITE_FAULT;
  if (!::SetEndOfFile(stream)) return lastError();
  return 0;
}

std::string volumeOf(const SystemHandle& file) {
  DWORD serial = 0;
  if (!::GetVolumeInformationByHandleW(nativeOf(file), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return "unknown";
  }
  return std::to_string(serial);
}

int markPartial(const SystemHandle& file) { return setAttributes(file, FILE_ATTRIBUTE_HIDDEN); }

int unmarkPartial(const SystemHandle& file) { return setAttributes(file, FILE_ATTRIBUTE_NORMAL); }

int unmarkPartialAt(const SystemHandle& folder, const std::u16string& name) {
  std::wstring path = childOf(nativeOf(folder), name);
  if (path.empty()) return lastError();
  if (!::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL)) return lastError();
  return 0;
}

PartialMark partialMarkOf(const SystemHandle& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(nativeOf(file), &info)) return PartialMark::unmarked;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 ? PartialMark::marked : PartialMark::unmarked;
}

int setFileTimes(const SystemHandle& file, const FileMetadata& times) {
  FILETIME accessed{};
  FILETIME modified{};
  if (times.accessed) accessed = toFileTime(*times.accessed);
  if (times.modified) modified = toFileTime(*times.modified);
  if (!::SetFileTime(nativeOf(file), nullptr, times.accessed ? &accessed : nullptr,
                     times.modified ? &modified : nullptr)) {
    return lastError();
  }
  return 0;
}

int renameNoReplace(const SystemHandle& fromFolder, const std::u16string& fromName, const SystemHandle& toFolder,
                    const std::u16string& toName) {
  std::wstring from = childOf(nativeOf(fromFolder), fromName);
  std::wstring to = childOf(nativeOf(toFolder), toName);
  if (from.empty() || to.empty()) return lastError();
  if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) return lastError();
  return 0;
}

int removeFile(const SystemHandle& folder, const std::u16string& name) {
  std::wstring path = childOf(nativeOf(folder), name);
  if (path.empty()) return lastError();
  if (!::DeleteFileW(path.c_str())) return lastError();
  return 0;
}

}  // namespace localsend
