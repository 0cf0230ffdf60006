// Windows side of the folder walk: handles opened for attributes only (no data
// access, so locked or unreadable files never stand in the way), reparse points
// that are name surrogates (symbolic links, junctions) as links,
// FindFirstFileExW listings, and GetDriveTypeW of the path's volume for network
// drives.
#include <windows.h>

#include "engine/send/folder_walk.h"

#include "base/text.h"
#include "base/wide_win.h"

namespace localsend {
namespace {

// On Windows wchar_t and char16_t are both 16 bits wide but distinct types, so each unit is copied
// unchanged. A lone surrogate survives the copy, which lets listFolder detect it afterwards.
std::u16string narrowed(const wchar_t* text) {
  std::u16string converted;
  for (; *text != L'\0'; ++text) converted += static_cast<char16_t>(*text);
  return converted;
}

// Owns one handle and closes it when the scope ends, on early returns too. Copying is deleted
// because two copies would close the same handle twice.
class AttributeHandle {
 public:
  // With followLink false the handle refers to the link itself, otherwise to its target.
  // FILE_FLAG_BACKUP_SEMANTICS is needed because CreateFileW does not open a directory without it.
  AttributeHandle(const std::wstring& path, bool followLink)
      : handle_(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr)) {}
  ~AttributeHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  AttributeHandle(const AttributeHandle&) = delete;
  AttributeHandle& operator=(const AttributeHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The tag means something only when the reparse attribute is set, so that is tested first. Reparse
// points that are not name surrogates count as the ordinary files or folders they appear to be.
bool isLinkTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

// What a link's target is: a folder, or a file also when it is gone.
ItemKind targetKind(const std::wstring& path) {
  AttributeHandle target(path, true);
  BY_HANDLE_FILE_INFORMATION info{};
  if (target.valid() && ::GetFileInformationByHandle(target.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ItemKind::folder;
  }
  return ItemKind::file;
}

// "C:\" and "*" give "C:\*", while "C:\a" and "*" give "C:\a\*".
std::wstring joined(const std::wstring& folder, const wchar_t* name) {
  bool separated = !folder.empty() && (folder.back() == L'/' || folder.back() == L'\\');
  return separated ? folder + name : folder + L'\\' + name;
}

// FILETIME counts 100 ns steps since 1601-01-01 UTC.
FileTime fromFileTime(const FILETIME& time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  // 116444736000000015 ticks are 11644473600 whole seconds and 15 ticks over, which gives second 0
  // of 1970 and 1500 ns. Earlier times get negative seconds, with the nanoseconds still counting
  // forward.
  std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return FileTime{static_cast<std::int64_t>(ticks / 10000000) - kSecondsFrom1601To1970,
                  static_cast<std::uint32_t>(ticks % 10000000) * 100};
}

}  // namespace

std::optional<ItemInfo> readItem(const std::u16string& path) {
  const std::wstring native = base::wide(path);
  // Opened without following, since a followed link would show its target's attributes and never
  // be recognised as a link.
  AttributeHandle own(native, false);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!own.valid() || !::GetFileInformationByHandle(own.get(), &info)) return std::nullopt;
  ItemInfo item;
  item.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // The basic information lacks the reparse tag, hence the second query. If that query fails, the
  // item is classified by its other attributes below.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      ::GetFileInformationByHandleEx(own.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
      isLinkTag(tag.FileAttributes, tag.ReparseTag)) {
    item.link = true;
    item.kind = targetKind(native);
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    item.kind = ItemKind::folder;
  } else if (::GetFileType(own.get()) == FILE_TYPE_DISK) {
    // Pipes and character devices are not disk files, so they keep the default kind, other.
    item.kind = ItemKind::file;
  }
  return item;
}

std::optional<std::uint64_t> sizeByOpening(const std::u16string& path) {
  AttributeHandle target(base::wide(path), true);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!target.valid() || ::GetFileType(target.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(target.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool opensForReading(const std::u16string& path) {
  // Unlike AttributeHandle this asks for real read access, so permissions and another program's
  // refusal to share reading both count. Sharing everything here keeps programs that already have
  // the file open for writing from making it fail.
  const HANDLE file =
      ::CreateFileW(base::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

FileMetadata fileTimesOf(const std::u16string& path) {
  FileMetadata times;
  AttributeHandle target(base::wide(path), true);
  FILETIME accessed{};
  FILETIME modified{};
  // On failure both times stay unset. The null argument is the creation time, which is not wanted.
  if (!target.valid() || !::GetFileTime(target.get(), nullptr, &accessed, &modified)) return times;
  times.modified = fromFileTime(modified);
  times.accessed = fromFileTime(accessed);
  return times;
}

bool onNetworkFileSystem(const std::u16string& path) {
  if (path.size() < 2 || path[1] != u':') return false;
  // "Z:\photos\a.jpg" is asked about as "Z:\". The rest of the path plays no part, so it need not
  // exist.
  const wchar_t root[] = {static_cast<wchar_t>(path[0]), L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) == DRIVE_REMOTE;
}

ListResult listFolder(const std::u16string& folder, const std::function<bool(const FolderEntry&)>& onEntry) {
  const std::wstring native = base::wide(folder);
  // FindFirstFileW lists a file's name when given one: only a folder is listed.
  AttributeHandle opened(native, true);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened.valid() || !::GetFileInformationByHandle(opened.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return ListResult::unlistable;
  }
  WIN32_FIND_DATAW found;
  HANDLE listing = ::FindFirstFileExW(joined(native, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) {
    // An empty drive root has not even "." to give.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? ListResult::listed : ListResult::unlistable;
  }
  ListResult result = ListResult::listed;
  do {
    const wchar_t* name = found.cFileName;
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still advances to the
    // next entry.
    if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
    FolderEntry item;
    item.name = narrowed(name);
    // A lone surrogate has no UTF-8 form, so the name could not be opened
    // again.
    if (base::toWide(base::toUtf8(item.name)) != item.name) continue;
    item.info.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    // For a reparse point the listing gives its tag in dwReserved0.
    if (isLinkTag(found.dwFileAttributes, found.dwReserved0)) {
      // Links are recognised before the directory attribute is looked at, because a junction
      // carries both and would otherwise pass for a plain folder that callers descend into.
      item.info.link = true;
      item.info.kind = targetKind(joined(native, name));
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      item.info.kind = ItemKind::folder;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0) {
      item.info.kind = ItemKind::file;
    }
    if (!onEntry(item)) {
      // Leaving by break rather than returning lets the search handle be closed below.
      result = ListResult::stopped;
      break;
    }
  } while (::FindNextFileW(listing, &found));
  ::FindClose(listing);
  return result;
}

}  // namespace localsend
