// Windows: the wide command line split by the system's rules (CommandLineToArgvW).
#include "base/program_arguments.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "base/text.h"

namespace base {

std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument(wide[i]);
    arguments.push_back(toUtf8(std::u16string(argument.begin(), argument.end())));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace base
