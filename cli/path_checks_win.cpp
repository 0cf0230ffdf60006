// Paths looked at with GetFileAttributesW and CreateFileW; the reasons are FormatMessageW's words.
// A path to send is opened the way the sender will open it (shared for reading, writing
// and deleting); a folder is made with CreateDirectoryW, parents first, and proved to
// take files by a hidden probe file that is deleted when its handle closes.
#include <windows.h>

#include <filesystem>
#include <string>

#include "cli/path_checks.h"
#include "cli/system_words.h"
#include "base/text.h"
#include "base/wide_win.h"

namespace ferrolan_cli {
namespace {

std::string lastSystemWords() { return systemMessage(::GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (open()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Makes the folder and every missing folder above it. False with the system's reason
// for the first one that could not be made.
bool makeFolders(const std::filesystem::path& folder, std::string* reason) {
  if (folder.empty() || ::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (parent != folder && !makeFolders(parent, reason)) return false;
  if (::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) return true;
  *reason = lastSystemWords();
  return false;
}

}  // namespace

std::string whyNotSendable(const std::string& path) {
  const std::wstring native = base::wide(path);
  // A name with a NUL inside names nothing the system can look at.
  if (native.find(L'\0') != std::wstring::npos) return systemMessage(ERROR_INVALID_NAME);
  if (::GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES) return lastSystemWords();
  // Links are followed: a chosen link is sent as what it points at. Folders open only
  // with backup semantics.
  Handle opened(::CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.open()) return lastSystemWords();
  // Pipes, consoles and devices are no file.
  if (::GetFileType(opened.get()) != FILE_TYPE_DISK) return "not a file or folder";
  return std::string();
}

bool folderTakesFiles(const std::string& path, std::string* reason) {
  const std::wstring native = base::wide(path);
  if (native.find(L'\0') != std::wstring::npos) {
    *reason = systemMessage(ERROR_INVALID_NAME);
    return false;
  }
  if (!makeFolders(std::filesystem::path(native), reason)) return false;
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *reason = lastSystemWords();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *reason = "not a folder";
    return false;
  }
  // Attributes and access lists alone do not tell (a read-only medium, a share); a file does.
  const std::wstring probeStart = native + L"\\.ferrolan-cli-probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring probe = probeStart + std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt);
    Handle made(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (made.open()) return true;
    if (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100) {
      *reason = lastSystemWords();
      return false;
    }
  }
}

}  // namespace ferrolan_cli
