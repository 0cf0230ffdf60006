// The clipboard's forms as an owner on X11 gives them: the first byte picks
// text/uri-list, x-special/gnome-copied-files, UTF8_STRING or STRING (Latin-1). File
// lists give at most 1000 paths, each absolute, decoded and free of NUL; the same
// paths written back as file URIs read back unchanged, and a GNOME list is the URI
// list after its "copy" line. Texts are well-formed UTF-8 without NUL, the given text
// when it was already so, and one character for each Latin-1 byte. The cut of texts
// over a megabyte is left to the clipboard's tests: at that size a run would manage
// a few dozen inputs a second.
//   cmake --build --preset fuzz --target clipboard_forms_fuzz   (then run it on tools/fuzz/corpus/clipboard_forms)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/clipboard.h"
#include "plugin/clipboard_forms.h"
#include "base/text.h"
#include "tools/fuzz/fuzz_words.h"

namespace {

using fuzzing::check;

// A file URI of path, with every byte but letters, digits, "/" and "-._~" escaped.
std::string fileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

void checkFiles(std::string_view list, bool gnome) {
  const std::vector<std::u16string> files = localsend::filesFromUriList(list, gnome);
  check(files.size() <= localsend::kMostClipFiles, "at most 1000 files");
  std::string written;
  for (const std::u16string& file : files) {
    check(!file.empty() && file.front() == u'/', "a file is an absolute path");
    check(file.find(u'\0') == std::u16string::npos, "a file holds no NUL");
    written += fileUri(base::toUtf8(file)) + "\r\n";
  }
  check(localsend::filesFromUriList(written, false) == files, "the files written as URIs read back unchanged");
  if (!gnome) {
    check(localsend::filesFromUriList("copy\n" + std::string(list), true) == files,
          "a GNOME list is the URI list after its operation line");
  }
}

void checkText(std::string_view bytes, bool latin1) {
  const std::string text = localsend::clipText(bytes, latin1);
  const std::string_view given = bytes.substr(0, bytes.find('\0'));
  check(base::cleanUtf8(text) == text, "a text is well-formed UTF-8");
  check(text.find('\0') == std::string::npos, "a text holds no NUL");
  if (latin1) {
    check(base::toWide(text).size() == given.size(), "one character for each Latin-1 byte");
  } else if (base::cleanUtf8(given) == given) {
    check(text == given, "well-formed UTF-8 is kept as given");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      checkFiles(rest, false);
      break;
    case 1:
      checkFiles(rest, true);
      break;
    case 2:
      checkText(rest, false);
      break;
    default:
      checkText(rest, true);
      break;
  }
  return 0;
}
