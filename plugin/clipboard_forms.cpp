#include "plugin/clipboard_forms.h"

#include <algorithm>

#include "plugin/clipboard.h"
#include "base/file_uri.h"
#include "base/text.h"

namespace localsend {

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
    std::string path = base::localPathOfFileUri(line);
    if (!path.empty()) files.push_back(base::toWide(path));
  }
  return files;
}

}  // namespace localsend
