/*
 * Runs chineseMessages over a table of locale values and checks that the earliest one set decides
 * the answer.
 */
#include "base/message_language.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(MessageLanguage, TheFirstLocaleVariableThatIsSetDecides) {
  struct Case {
    std::string lcAll, lcMessages, lang;
    bool chinese;
  };
  // The last row expects false because C.UTF-8 in lcAll already decides, though both later values
  // are zh_CN.
  const Case cases[] = {
      {"", "", "zh_CN.UTF-8", true}, {"en_US.UTF-8", "", "zh_CN.UTF-8", false}, {"", "zh_TW.UTF-8", "en_GB", true},
      {"", "", "", false},           {"C.UTF-8", "zh_CN", "zh_CN", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chineseMessages(c.lcAll, c.lcMessages, c.lang), c.chinese)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
}

}  // namespace
}  // namespace base
