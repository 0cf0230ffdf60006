// The launcher's named objects on Windows are the system's own: a mutex made with
// CreateMutexW and "present" while OpenMutexW can open it, an event set through
// OpenEventW + SetEvent, and the message window found by class among the windows of
// its owner. There is no runtime folder to make here.
#include <windows.h>

#include "base/wide_win.h"
#include "updater/named_objects.h"

namespace ostrival {
namespace {

// Windows keeps the significant part of every kernel handle in its low 32 bits, so the
// holder's int can carry one; -1 (the current-process pseudo handle) never comes back
// from CreateMutexW and marks "nothing held".
int handleAsInt(HANDLE handle) { return handle == nullptr ? -1 : static_cast<int>(HandleToLong(handle)); }

// The first window of the class under parent (nullptr: the top-level windows,
// HWND_MESSAGE: the message-only ones) that belongs to process pid.
bool ownedWindowOfClass(HWND parent, const std::wstring& windowClass, DWORD pid) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(parent, window, windowClass.c_str(), nullptr)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == pid) return true;
  }
  return false;
}

}  // namespace

// The Windows names live in the system's object namespace, not in files.
std::string runtimeFolder() { return ""; }

HeldMutex::~HeldMutex() {
  if (fd_ != -1) ::CloseHandle(LongToHandle(fd_));
}

HeldMutex createNamedMutex(const std::string& name) {
  // Not owned: an existing mutex is simply opened and stays present through us too.
  return HeldMutex(handleAsInt(::CreateMutexW(nullptr, FALSE, base::wide(name).c_str())));
}

bool namedMutexPresent(const std::string& name) {
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, base::wide(name).c_str());
  if (mutex == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  ::CloseHandle(mutex);
  return true;
}

bool setNamedEvent(const std::string& name) {
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, base::wide(name).c_str());
  if (event == nullptr) return false;
  bool set = ::SetEvent(event) != 0;
  ::CloseHandle(event);
  return set;
}

bool messageWindowShown(const std::string& windowClass, ProcessId pid) {
  if (pid <= 0 || pid > static_cast<ProcessId>(MAXDWORD)) return false;
  const std::wstring wideClass = base::wide(windowClass);
  const DWORD owner = static_cast<DWORD>(pid);
  return ownedWindowOfClass(nullptr, wideClass, owner) || ownedWindowOfClass(HWND_MESSAGE, wideClass, owner);
}

}  // namespace ostrival
