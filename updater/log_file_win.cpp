// The log's clock and append on Windows: GetLocalTime, and one WriteFile on a handle
// opened with append access only, which keeps lines whole when two writers share the file.
#include <windows.h>

#include "base/wide_win.h"
#include "updater/log_file.h"

namespace ostrival {

LocalTime currentLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  LocalTime local;
  local.year = now.wYear;
  local.month = now.wMonth;
  local.day = now.wDay;
  local.hour = now.wHour;
  local.minute = now.wMinute;
  local.second = now.wSecond;
  return local;
}

void appendToFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return;
  HANDLE file =
      ::CreateFileW(base::wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace ostrival
