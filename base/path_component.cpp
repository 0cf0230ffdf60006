#include "base/path_component.h"

namespace base {
namespace {

bool isPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// "/" alone, or a drive root such as "C:\" or "C:/".
bool isPathRoot(std::u16string_view path) {
  if (path.size() == 1) return isPathSeparator(path[0]);
  return path.size() == 3 && path[1] == u':' && isPathSeparator(path[2]);
}

}  // namespace

std::u16string lastComponent(std::u16string_view path) {
  while (path.size() > 1 && isPathSeparator(path.back()) && !isPathRoot(path)) path.remove_suffix(1);
  const auto last = path.find_last_of(u"/\\");
  if (last == std::u16string_view::npos) return std::u16string(path);
  return std::u16string(path.substr(last + 1));
}

}  // namespace base
