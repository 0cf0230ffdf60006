// File URIs as desktops hand them over (the clipboard's uri-list, a terminal's paste
// of dropped files): the plug-in's clipboard and ferrolan-term read them by one rule.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The path of a file URI on this host ("file:///p" or "file://localhost/p", the
// scheme and host in any case), percent-decoded; empty for any other text and for a
// path that would hold a NUL (no file name does).
std::string localPathOfFileUri(std::string_view uri);

}  // namespace base
