// The Windows form of the project's texts: UTF-16 units as they are, UTF-8 converted
// (ill-formed bytes as U+FFFD), so a name reaches the system calls unchanged.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/wide_win.h"

namespace {

TEST(Wide, TextsReachTheSystemFormUnchanged) {
  struct Case {
    std::string utf8;
    std::wstring expected;
  };
  const Case cases[] = {
      {"", L""},
      {"plain.txt", L"plain.txt"},
      {"C:\\Users\\Ann\\Downloads", L"C:\\Users\\Ann\\Downloads"},
      {"caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F", L"caf\u00E9 \u5199\u771F"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"a\xFF"
       "b",
       L"a\uFFFDb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::wide(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(base::wide(base::toWide(c.utf8)), c.expected) << c.utf8;
  }
  // The system reads the converted name back as written.
  const std::wstring name = base::wide("caf\xC3\xA9");
  EXPECT_EQ(::CompareStringOrdinal(name.c_str(), -1, L"CAF\u00C9", -1, TRUE), CSTR_EQUAL);
}

}  // namespace
