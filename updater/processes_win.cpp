// Processes on Windows: held through a process handle (OpenProcess), waited for with
// WaitForSingleObject, ended with TerminateProcess, started with CreateProcessW and
// listed with a Toolhelp snapshot. Error numbers are GetLastError values.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "base/wide_win.h"
#include "updater/processes.h"

namespace ostrival {
namespace {

constexpr DWORD kHoldAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;

std::string utf8Text(const wchar_t* text, DWORD length) {
  if (length == 0) return std::string();
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Windows keeps the significant part of every kernel handle in its low 32 bits, so the
// Process's int carries it; -1 (the current-process pseudo handle) is never held.
HANDLE asHandle(int value) { return LongToHandle(value); }
int asInt(HANDLE handle) { return static_cast<int>(HandleToLong(handle)); }

bool isProcessId(ProcessId pid) { return pid > 0 && pid <= static_cast<ProcessId>(MAXDWORD); }

// One argument as the C runtime's command-line parser reads it back: quoted when empty
// or holding blanks or quotes, a quote escaped with a backslash, and backslashes doubled
// only where they come before a quote (the closing one included).
void appendQuoted(const std::wstring& argument, std::wstring& commandLine) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    commandLine += argument;
    return;
  }
  commandLine += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    commandLine.append(backslashes, L'\\');
    backslashes = 0;
    commandLine += c;
  }
  commandLine.append(backslashes * 2, L'\\');
  commandLine += L'"';
}

}  // namespace

void Process::release() {
  if (pidfd_ != -1) ::CloseHandle(asHandle(pidfd_));
  pidfd_ = -1;
}

std::optional<Process> Process::hold(ProcessId pid, int* error) {
  HANDLE process = isProcessId(pid) ? ::OpenProcess(kHoldAccess, FALSE, static_cast<DWORD>(pid)) : nullptr;
  if (process == nullptr) {
    if (error != nullptr) *error = isProcessId(pid) ? static_cast<int>(::GetLastError()) : ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  return Process(asInt(process), pid, false);
}

bool Process::waitForEnd(std::chrono::milliseconds timeout) {
  if (pidfd_ == -1) return true;
  HANDLE process = asHandle(pidfd_);
  if (!exitCode_ || !isChild_) {
    DWORD limit =
        timeout.count() < 0 ? INFINITE : static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
    if (::WaitForSingleObject(process, limit) != WAIT_OBJECT_0) return false;
  }
  if (isChild_ && !exitCode_) {
    DWORD code = 0;
    if (::GetExitCodeProcess(process, &code)) exitCode_ = static_cast<int>(code);
  }
  return true;
}

bool Process::terminate() {
  if (pidfd_ == -1) return false;
  return ::TerminateProcess(asHandle(pidfd_), 1) != 0;
}

std::optional<Process> startProcess(const std::string& exe, const std::vector<std::string>& args,
                                    const std::string& workingFolder, int* error) {
  // The program is named exactly (no search, no extension added) and goes first on the
  // command line too, as programs expect.
  const std::wstring program = base::wide(exe);
  std::wstring commandLine;
  appendQuoted(program, commandLine);
  for (const std::string& arg : args) {
    commandLine += L' ';
    appendQuoted(base::wide(arg), commandLine);
  }
  std::wstring folder = base::wide(workingFolder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No handle is inherited and no creation flag is given: the updater has no console
  // whose signals could reach the launcher.
  BOOL created = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &started);
  if (!created) {
    if (error != nullptr) *error = static_cast<int>(::GetLastError());
    return std::nullopt;
  }
  ::CloseHandle(started.hThread);
  return Process(asInt(started.hProcess), static_cast<ProcessId>(started.dwProcessId), true);
}

ProcessId currentProcessId() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

std::vector<ProcessId> listProcessIds() {
  std::vector<ProcessId> ids;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID != 0) ids.push_back(static_cast<ProcessId>(entry.th32ProcessID));
  ::CloseHandle(snapshot);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<std::string> processImagePath(ProcessId pid) {
  if (!isProcessId(pid)) return std::nullopt;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return std::nullopt;
  wchar_t image[32768];
  DWORD length = static_cast<DWORD>(sizeof image / sizeof image[0]);
  bool read = ::QueryFullProcessImageNameW(process, 0, image, &length) != 0 && length > 0;
  ::CloseHandle(process);
  if (!read) return std::nullopt;
  return utf8Text(image, length);
}

std::optional<std::string> resolvedFolder(const std::string& folder) {
  HANDLE handle = ::CreateFileW(base::wide(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  wchar_t path[32768];
  DWORD length = ::GetFinalPathNameByHandleW(handle, path, static_cast<DWORD>(sizeof path / sizeof path[0]),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ::CloseHandle(handle);
  if (length == 0 || length >= sizeof path / sizeof path[0]) return std::nullopt;
  std::wstring resolved(path, length);
  // The answer comes in the long-path form: \\?\C:\... or \\?\UNC\server\share\...
  if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0)
    resolved = L"\\\\" + resolved.substr(8);
  else if (resolved.rfind(L"\\\\?\\", 0) == 0)
    resolved = resolved.substr(4);
  return utf8Text(resolved.c_str(), static_cast<DWORD>(resolved.size()));
}

}  // namespace ostrival
