#include <windows.h>

#include "base/thread_name.h"
#include "base/wide_win.h"

namespace base {

// SetThreadDescription came with Windows 10 1607 and is looked up, so that an older
// system (or Wine without it) simply keeps the thread unnamed.
void nameThisThread(std::string_view name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
  if (describe != nullptr) describe(::GetCurrentThread(), wide(name).c_str());
}

}  // namespace base
