// Windows file names are compared as the system does: ordinally with case ignored
// (CompareStringOrdinal), below folder + "\".
#include <windows.h>

#include <string>

#include "updater/folder_processes.h"

namespace ostrival {
namespace {

std::wstring wideText(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

bool isInsideFolder(const std::string& path, const std::string& folder) {
  const std::wstring wide = wideText(path);
  const std::wstring prefix = wideText(folder) + L"\\";
  if (wide.size() <= prefix.size()) return false;
  return ::CompareStringOrdinal(wide.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace ostrival
