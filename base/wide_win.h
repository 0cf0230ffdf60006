// Texts in the form the Windows calls take (wchar_t, UTF-16 there), made from the
// project's own forms: UTF-8 in std::string and UTF-16 in std::u16string. Included
// by the *_win.cpp files alone.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace base {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is one UTF-16 unit on Windows");

inline std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
// Ill-formed UTF-8 becomes U+FFFD, as toWide gives it.
inline std::wstring wide(std::string_view utf8) { return wide(toWide(utf8)); }

}  // namespace base
