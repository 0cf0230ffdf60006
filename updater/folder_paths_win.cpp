// Windows file names are compared as the system does: ordinally with case ignored
// (CompareStringOrdinal), below folder + "\".
#include <windows.h>

#include <string>

#include "base/wide_win.h"
#include "updater/folder_processes.h"

namespace ostrival {

bool isInsideFolder(const std::string& path, const std::string& folder) {
  const std::wstring wide = base::wide(path);
  const std::wstring prefix = base::wide(folder) + L"\\";
  if (wide.size() <= prefix.size()) return false;
  return ::CompareStringOrdinal(wide.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace ostrival
