// Arbitrary sender file names through safeRelativePath: every path it accepts must
// stay inside the receive folder (relative, no step up) and within the depth and
// length bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/receive/safe_names.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::optional<std::u16string> path = localsend::safeRelativePath(name);
  if (!path) return 0;
  check(!path->empty());
  check(path->front() != u'/' && path->front() != u'\\');
  check(path->size() < 2 || (*path)[1] != u':');
  std::size_t components = 0;
  std::size_t start = 0;
  while (start <= path->size()) {
    std::size_t stop = path->find(localsend::kPathSeparator, start);
    if (stop == std::u16string::npos) stop = path->size();
    std::u16string_view part(path->data() + start, stop - start);
    check(!part.empty() && part != u"." && part != u"..");
    check(part.size() <= localsend::kMaxComponentUnits);
    check(part.find(u'\\') == std::u16string_view::npos && part.find(u'\0') == std::u16string_view::npos);
    ++components;
    start = stop + 1;
  }
  check(components <= localsend::kMaxPathComponents);
  return 0;
}
