// ferrolan-term's command line: options, their defaults from the environment, paths
// made absolute, and the locale taken from the usual variables.
#include <gtest/gtest.h>

#include "host/language.h"
#include "host/options.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

// Checks how parseOptions turns arguments and a HostEnvironment into Options or an error message,
// and how defaultLocale picks a language. environment builds that input from the given variables,
// a fixed working folder and a fixed program folder, so the variables of the machine running the
// tests play no part. An empty passwordHome means the password database offers no home either,
// which the error cases depend on. Most tests walk a table and name the failing case; the plug-in
// search instead uses real files in a temporary folder.
HostEnvironment environment(std::map<std::string, std::string> variables, std::string passwordHome = "") {
  return {std::move(variables), "/work/here", "/opt/ferrolan/bin", std::move(passwordHome)};
}

TEST(Options, DefaultsComeFromXdgFoldersHomeAndTheProgramFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* dataDir;
    const char* settingsFile;
    // Cases that leave this out still have a home to fall back on, so "home only" also shows that
    // an absolute HOME wins over the password database.
    const char* passwordHome = "/etc-home/p";
  };
  // The data and settings folders are settled separately, each from its own XDG variable or else
  // from the home. The slash at the end of "/x/config/" must not be doubled in the result.
  const Case cases[] = {
      {"home only", {{"HOME", "/home/u"}}, "/home/u/.local/share/ferrolan", "/home/u/.config/ferrolan/settings.json"},
      // A HOME that is not absolute is no home: the password database's entry is taken.
      {"relative home",
       {{"HOME", "rel/u"}},
       "/etc-home/p/.local/share/ferrolan",
       "/etc-home/p/.config/ferrolan/settings.json"},
      {"empty home", {{"HOME", ""}}, "/etc-home/p/.local/share/ferrolan", "/etc-home/p/.config/ferrolan/settings.json"},
      {"no home", {}, "/etc-home/p/.local/share/ferrolan", "/etc-home/p/.config/ferrolan/settings.json"},
      {"xdg folders need no home",
       {{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/config"}},
       "/x/data/ferrolan",
       "/x/config/ferrolan/settings.json",
       ""},
      {"xdg folders win",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/config/"}},
       "/x/data/ferrolan",
       "/x/config/ferrolan/settings.json"},
      {"relative and empty xdg folders are ignored",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel/data"}, {"XDG_CONFIG_HOME", ""}},
       "/home/u/.local/share/ferrolan",
       "/home/u/.config/ferrolan/settings.json"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Options> options = parseOptions({}, environment(c.variables, c.passwordHome), &error);
    ASSERT_TRUE(options.has_value()) << c.name << ": " << error;
    EXPECT_EQ(options->dataDir, c.dataDir) << c.name;
    EXPECT_EQ(options->settingsFile, c.settingsFile) << c.name;
    // The log has no variable of its own here; it follows the data folder wherever that lands.
    EXPECT_EQ(options->logFile, std::string(c.dataDir) + "/term.log") << c.name;
    // The program folder is the fallback when no plug-in file is found in either place.
    EXPECT_EQ(options->pluginPath, "/opt/ferrolan/bin/ferrolan") << c.name;
    EXPECT_EQ(options->keyword, "ls") << c.name;
    EXPECT_TRUE(options->files.empty()) << c.name;
  }
}

// In a build folder the plug-in is beside ferrolan-term; installed, it is in
// libexec/ferrolan beside bin/. The one beside wins when both are there.
TEST(Options, ThePluginIsFoundBesideOrWhereAnInstallationPutsIt) {
  testing_support::TempFolder root;
  const std::string bin = (root / "usr" / "bin").string();
  std::filesystem::create_directories(bin);
  HostEnvironment installed = {{{"HOME", "/home/u"}}, "/", bin, ""};
  std::string error;
  // The three checks build on each other: no plug-in file yet, then only the one in libexec, then
  // both. Moving a write above an earlier check would change what that check sees.
  EXPECT_EQ(parseOptions({}, installed, &error)->pluginPath, bin + "/ferrolan") << "neither: the usual place";
  const std::string plugin = root.write("usr/libexec/ferrolan/ferrolan", "").string();
  // Paths are compared as plain text, so the one found from bin must be spelled as write returned
  // it, with no "bin/.." left in it.
  EXPECT_EQ(parseOptions({}, installed, &error)->pluginPath, plugin);
  root.write("usr/bin/ferrolan", "");
  EXPECT_EQ(parseOptions({}, installed, &error)->pluginPath, bin + "/ferrolan");
}

TEST(Options, ValuesAndPathsAreTakenInEitherFormAndMadeAbsolute) {
  std::string error;
  // Mixes "--name value" with "--name=value". After "--" everything is a file, even "--odd name",
  // and a lone "-" is a file name too. No home is needed, because both --data and --settings are
  // given.
  std::optional<Options> options =
      parseOptions({"--keyword", "send", "--locale=zh", "--data", "d", "--settings=../s.json", "--plugin", "/p/plug",
                    "a.txt", "/abs/b", "--", "--odd name", "-"},
                   environment({}), &error);
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_FALSE(options->help);
  EXPECT_EQ(options->keyword, "send");
  EXPECT_EQ(options->locale, "zh");
  EXPECT_EQ(options->dataDir, "/work/here/d");
  // "../s.json" is resolved against /work/here and the ".." folded away, giving /work/s.json.
  EXPECT_EQ(options->settingsFile, "/work/s.json");
  EXPECT_EQ(options->pluginPath, "/p/plug");
  EXPECT_EQ(options->files,
            (std::vector<std::string>{"/work/here/a.txt", "/abs/b", "/work/here/--odd name", "/work/here/-"}));
}

TEST(Options, BadCommandLinesSayWhy) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> variables;
    const char* error;
  };
  // Cases about a bad option get a home, so a missing one cannot be the reason they fail.
  const std::map<std::string, std::string> home = {{"HOME", "/home/u"}};
  // "--data" at the end of the line and "--data=" fail with different messages: the first has no
  // value, the second an empty one. An unknown option is named without its "=1". Giving --data
  // alone is not enough, since the settings file would still need a home.
  const Case cases[] = {
      {{"--colour"}, home, "unknown option \"--colour\""},
      {{"--keyword=x", "--verbose=1"}, home, "unknown option \"--verbose\""},
      {{"--data"}, home, "--data needs a value"},
      {{"--data="}, home, "--data needs a path"},
      {{"--keyword", "two words"}, home, "--keyword needs one word without spaces"},
      {{"--keyword="}, home, "--keyword needs one word without spaces"},
      {{"--locale", "de"}, home, "--locale is en or zh, not \"de\""},
      {{"--help=1"}, home, "--help takes no value"},
      {{}, {}, "no home folder is known: give --data DIR and --settings FILE"},
      {{"--data", "/d"}, {}, "no home folder is known: give --data DIR and --settings FILE"},
      {{}, {{"HOME", "relative"}}, "no home folder is known: give --data DIR and --settings FILE"},
  };
  for (const Case& c : cases) {
    std::string error;
    // environment gets no password home here, so a missing or relative HOME leaves nothing to fall
    // back on.
    EXPECT_FALSE(parseOptions(c.arguments, environment(c.variables), &error).has_value()) << c.error;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // The counterpart of the last cases: with both paths given, no home is needed.
  EXPECT_TRUE(parseOptions({"--data", "/d", "--settings", "/s"}, environment({}), &error).has_value()) << error;
}

TEST(Options, HelpNeedsNothingElse) {
  std::string error;
  // Without --help this line would fail, as no home is known. Help must still work then, even
  // after a file argument.
  std::optional<Options> options = parseOptions({"x", "--help"}, environment({}), &error);
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_TRUE(options->help);
  EXPECT_NE(helpText().find("term.log"), std::string::npos);
}

TEST(DefaultLocale, TheFirstSetVariableOfLcAllLcMessagesAndLangDecides) {
  struct Case {
    std::map<std::string, std::string> variables;
    const char* locale;
  };
  // An empty variable counts as unset, but the first one with a value decides even when its
  // language is not offered: LC_MESSAGES "de_DE.UTF-8" gives "en" and never reaches the Chinese
  // LANG. Case matters, so "ZH_CN" is not taken for Chinese.
  const Case cases[] = {
      {{}, "en"},
      {{{"LANG", "en_US.UTF-8"}}, "en"},
      {{{"LANG", "zh_CN.UTF-8"}}, "zh"},
      {{{"LANG", "zh"}}, "zh"},
      {{{"LANG", "C.UTF-8"}}, "en"},
      {{{"LANG", "C"}}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "en"},
      {{{"LANG", "fr_FR.UTF-8"}}, "en"},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, "en"},
      {{{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, "en"},
      {{{"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "zh"},
      {{{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, "en"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "zh_CN.UTF-8"}}, "zh"},
      {{{"LC_ALL", "ZH_CN"}}, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultLocale(c.variables), c.locale) << ::testing::PrintToString(c.variables);
  }
  std::string error;
  // With no --locale, parseOptions falls back on the same rule.
  EXPECT_EQ(parseOptions({}, environment({{"HOME", "/h"}, {"LANG", "zh_CN.UTF-8"}}), &error)->locale, "zh");
  EXPECT_EQ(parseOptions({}, environment({{"HOME", "/h"}, {"LANG", "C.UTF-8"}}), &error)->locale, "en");
}

}  // namespace
}  // namespace ferrolan_term
