// The engine's "CALL NUMBER" texts in Windows' words: Win32 error numbers (files) and
// Winsock's (sockets) both have theirs in the system's message table.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <utility>

#include "cli/system_words.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// The message table's own text, as FormatMessageW gives it into a buffer of ours.
std::string tableText(DWORD number) {
  wchar_t buffer[1024];
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number, 0,
                                        buffer, 1024, nullptr);
  return base::toUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), length));
}

TEST(SystemWordsWin, WinsockAndFileErrorNumbersBecomeTheSystemsSentenceWithoutItsEnd) {
  for (DWORD number : {DWORD{WSAECONNREFUSED}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}}) {
    const std::string words = systemMessage(number);
    const std::string table = tableText(number);
    ASSERT_FALSE(words.empty()) << number;
    // The same sentence, only without the full stop and line break the table ends it with.
    EXPECT_EQ(table.rfind(words, 0), 0u) << number << ": " << words << " | " << table;
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << number;
    EXPECT_NE(words.back(), '.') << number;
    EXPECT_NE(words.back(), ' ') << number;
  }
  const std::pair<std::string, std::string> cases[] = {
      {"connect 10061", "connect: " + systemMessage(WSAECONNREFUSED)},
      {"listen or socket 10061", "listen or socket: " + systemMessage(WSAECONNREFUSED)},
      {"open 5", "open: " + systemMessage(ERROR_ACCESS_DENIED)},
      {"register answered 404", "register answered 404"},
      {"connect timed out", "connect timed out"},
      {"connect 0", "connect 0"},
      {"connect 4294967296", "connect 4294967296"},
      {"", ""},
  };
  for (const auto& [technical, words] : cases) EXPECT_EQ(withSystemWords(technical), words);
}

TEST(SystemWordsWin, ANumberTheSystemHasNoWordsForStaysANumber) {
  EXPECT_EQ(systemMessage(0), "");
  EXPECT_EQ(systemMessage(0x2FFFFFFF), "");
  EXPECT_EQ(withSystemWords("connect 805306367"), "connect 805306367");
}

}  // namespace
}  // namespace ferrolan_cli
