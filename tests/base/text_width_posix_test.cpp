// The table of widths agrees with the C library this system's terminals are driven by,
// code point for code point, where it is the C library the table was made from.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/text_width.h"

namespace base {
namespace {

TEST(TextWidthPosix, EveryCodePointTakesTheColumnsWcwidthGives) {
  if (std::strcmp(gnu_get_libc_version(), "2.36") != 0) {
    GTEST_SKIP() << "the table was made from glibc 2.36; this is " << gnu_get_libc_version();
  }
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here";
  int differences = 0;
  for (char32_t c = 0; c <= 0x10FFFF && differences < 10; ++c) {
    const int expected = ::wcwidth(static_cast<wchar_t>(c));
    if (codePointColumns(c) != expected) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": " << codePointColumns(c) << " against "
                    << expected;
      ++differences;
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace base
