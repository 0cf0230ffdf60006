#include "plugin/clipboard_forms.h"

#include <algorithm>

#include "plugin/clipboard.h"
#include "base/text.h"

namespace localsend {
namespace {

std::string percentDecoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = base::hexDigitValue(text[i + 1]);
      const int low = base::hexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// The path of a file URI on this host ("file:///p" or "file://localhost/p"), or empty.
std::string localPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || !base::equalsNoCase(uri.substr(0, kScheme.size()), kScheme)) return {};
  uri.remove_prefix(kScheme.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && !base::equalsNoCase(host, "localhost")) return {};
  std::string path = percentDecoded(uri.substr(slash));
  // No file name holds a NUL; such an entry names nothing that can be sent.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

}  // namespace

// The text up to its first NUL, as well-formed UTF-8, cut when it is long.
std::string clipText(std::string_view bytes, bool latin1) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text;
  if (latin1) {
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) base::appendUtf8(text, byte);
  } else {
    text = base::cleanUtf8(bytes);
  }
  if (text.size() <= kLongClipTextBytes) return text;
  std::u16string wide = base::toWide(text);
  std::size_t cut = std::min(kCutClipTextUnits, wide.size());
  if (cut < wide.size() && cut > 0 && base::isHighSurrogate(wide[cut - 1])) --cut;
  wide.resize(cut);
  return base::toUtf8(wide);
}

// text/uri-list: one URI a line, "#" lines are comments. The GNOME list opens with a
// line "copy" or "cut".
std::vector<std::u16string> filesFromUriList(std::string_view list, bool gnome) {
  std::vector<std::u16string> files;
  bool first = true;
  while (!list.empty() && files.size() < kMostClipFiles) {
    const std::size_t end = std::min(list.find('\n'), list.size());
    std::string_view line = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool operation = first && gnome && (line == "copy" || line == "cut");
    first = false;
    if (operation || line.empty() || line.front() == '#') continue;
    std::string path = localPath(line);
    if (!path.empty()) files.push_back(base::toWide(path));
  }
  return files;
}

}  // namespace localsend
