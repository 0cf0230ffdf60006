// What a clipboard owner on X11 gives, read into a Clip's parts: the file list of
// text/uri-list and x-special/gnome-copied-files, and the text of UTF8_STRING or
// STRING. Only bytes in, no display needed, so every form can be tried on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace localsend {

// The text up to its first NUL, as well-formed UTF-8 (STRING is Latin-1), cut to
// kCutClipTextUnits UTF-16 units when longer than kLongClipTextBytes, never inside a
// surrogate pair.
std::string clipText(std::string_view bytes, bool latin1);

// text/uri-list: one URI a line ("\r\n" or "\n"), "#" lines are comments; gnome: the
// GNOME list, which may open with a line "copy" or "cut". Only file URIs on this host
// ("file:///p" or "file://localhost/p") count, percent-decoded, and none that holds a
// NUL; at most kMostClipFiles of them.
std::vector<std::u16string> filesFromUriList(std::string_view list, bool gnome);

}  // namespace localsend
