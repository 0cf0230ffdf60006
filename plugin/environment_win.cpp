// The machine as Windows tells it: ExpandEnvironmentStringsW for "%NAME%" (a name that
// is not set stays as written), GetComputerNameExW for the computer's name ("Windows"
// when it gives none) and GetModuleFileNameW for the program's own path.
#include <windows.h>

#include <vector>

#include "plugin/environment.h"
#include "base/text.h"
#include "base/wide_win.h"

namespace localsend {
namespace {

constexpr DWORD kLongestPath = 32768;

}  // namespace

std::u16string expandEnvironment(const std::u16string& text) {
  // A zero inside would end the text for the system: such a text is taken as it is.
  if (text.find(u'%') == std::u16string::npos || text.find(u'\0') != std::u16string::npos) return text;
  DWORD needed = ::ExpandEnvironmentStringsW(base::wide(text).c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::vector<wchar_t> buffer(needed);
  DWORD written = ::ExpandEnvironmentStringsW(base::wide(text).c_str(), buffer.data(), needed);
  if (written == 0 || written > needed) return text;
  // The count includes the terminating zero.
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), written - 1);
}

std::string computerName() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (::GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &size) && size > 0)
    return base::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), size));
  return "Windows";
}

std::filesystem::path programPath() {
  std::vector<wchar_t> buffer(kLongestPath);
  DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), kLongestPath);
  if (length == 0 || length >= kLongestPath) return std::filesystem::path();
  return std::filesystem::path(std::wstring(buffer.data(), length));
}

}  // namespace localsend
