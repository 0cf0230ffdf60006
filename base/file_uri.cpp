#include "base/file_uri.h"

#include "base/text.h"

namespace base {
std::string localPathOfFileUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || !equalsNoCase(uri.substr(0, kScheme.size()), kScheme)) return {};
  uri.remove_prefix(kScheme.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && !equalsNoCase(host, "localhost")) return {};
  // Unlike a query string, a "+" in a URI's path is a plus sign.
  std::string path = percentDecode(uri.substr(slash));
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

}  // namespace base
