// The engine's "CALL NUMBER" texts in Linux's words for errno values.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/system_words.h"

namespace ferrolan_cli {
namespace {

TEST(SystemWords, ErrorNumbersOfSystemCallsBecomeTheSystemsWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"connect 111", "connect: Connection refused"},
      {"listen or socket 98", "listen or socket: Address already in use"},
      {"bind 99", "bind: Cannot assign requested address"},
      {"open 13", "open: Permission denied"},
      {"register answered 404", "register answered 404"},
      {"connect timed out", "connect timed out"},
      {"connect 0", "connect 0"},
      {"connect 5000", "connect 5000"},  // no such errno value
      {"111", "111"},
      {"", ""},
  };
  for (const auto& [technical, words] : cases) EXPECT_EQ(withSystemWords(technical), words);
}

}  // namespace
}  // namespace ferrolan_cli
