// The one reader of command-line words: which words are options, how values are taken,
// and the one wording of each mistake, in both sets of forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/option_reader.h"

namespace {

// Every word as the reader sees it: "-name" for a flag, "-name=value" for an option
// whose value is taken, "arg" for an argument, and "!why" where reading stopped.
// "--take" options take a value, "--flag" options must not have one, and any other
// option is unknown.
std::string readAll(const std::vector<std::string>& words, base::OptionForms forms = {}) {
  base::OptionReader reader(words, forms);
  std::string seen;
  while (reader.next()) {
    std::string error;
    if (!seen.empty()) seen += " ";
    if (!reader.isOption()) {
      seen += "[" + reader.word() + "]";
      continue;
    }
    std::string value;
    if (reader.word() == "--take") {
      if (!reader.value(&value, &error)) return seen + "!" + error;
      seen += reader.word() + "=" + value;
    } else if (reader.word() == "--flag") {
      if (!reader.noValue(&error)) return seen + "!" + error;
      seen += reader.word();
    } else {
      EXPECT_FALSE(reader.unknown(&error));
      return seen + "!" + error;
    }
  }
  return seen;
}

TEST(OptionReader, ReadsEveryFormAndWordsEachMistakeOnce) {
  struct Case {
    std::vector<std::string> words;
    std::string seen;
  };
  const Case cases[] = {
      {{}, ""},
      {{"a", "--flag", "--take", "v", "b"}, "[a] --flag --take=v [b]"},
      {{"--take=v=w", "--take="}, "--take=v=w --take="},
      // A value is the next word whatever it looks like.
      {{"--take", "-1", "--take", "--flag", "--take", "--"}, "--take=-1 --take=--flag --take=--"},
      // "-" alone and the empty word are arguments; "--" ends the options once.
      {{"-", "", "--", "--flag", "--", "-x"}, "[-] [] [--flag] [--] [-x]"},
      {{"--flag", "--"}, "--flag"},
      {{"--take"}, "!--take needs a value"},
      {{"a", "--flag=yes"}, "[a] !--flag takes no value"},
      {{"--colour"}, "!unknown option \"--colour\""},
      {{"--colour=red"}, "!unknown option \"--colour\""},
      {{"-x"}, "!unknown option \"-x\""},
      // "=" splits only a long option.
      {{"-x=1"}, "!unknown option \"-x=1\""},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.words), c.seen) << ::testing::PrintToString(c.words);
}

TEST(OptionReader, WithoutInlineValuesAndEndMarkerEveryOptionWordStandsAlone) {
  struct Case {
    std::vector<std::string> words;
    std::string seen;
  };
  const base::OptionForms launcherForms{.inlineValues = false, .endMarker = false};
  const Case cases[] = {
      {{"--take", "v", "--flag"}, "--take=v --flag"}, {{"--flag=yes"}, "!unknown option \"--flag=yes\""},
      {{"--", "--flag"}, "!unknown option \"--\""},   {{"--take", "--", "--flag"}, "--take=-- --flag"},
      {{"--take"}, "!--take needs a value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readAll(c.words, launcherForms), c.seen) << ::testing::PrintToString(c.words);
  }
}

TEST(OptionReader, AMissingValueMayGoUnexplained) {
  const std::vector<std::string> words = {"--take"};
  base::OptionReader reader(words);
  ASSERT_TRUE(reader.next());
  std::string value = "kept";
  EXPECT_FALSE(reader.value(&value, nullptr));
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(reader.next());
}

}  // namespace
