// The Linux forms of environment expansion (in the folder setting too) and the computer
// name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/environment.h"
#include "plugin/settings.h"
#include "base/json.h"
#include "base/text.h"

namespace {

using base::Json;
using localsend::Settings;

// Checks how localsend::expandEnvironment resolves %NAME%, $NAME, ${NAME} and a leading ~ against
// this process's environment, and that computerName agrees with the kernel. The fixture sets the
// variables before each test and removes them after it, so the expected texts can be written out
// in full. Only the home folder is read at run time, because its value differs between machines.
// The folder setting is tested through readSettings, the other cases call the expansion directly.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  // getenv returns null for an unset name, and a std::string must not be built from null.
  return home ? home : "";
}

// Variables the expansion cases name; FERROLAN_TEST_UNSET is never set.
class EnvironmentTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("FERROLAN_TEST_A", "/alpha", 1);
    ::setenv("FERROLAN_TEST_REF", "$FERROLAN_TEST_A", 1);
    ::setenv("FERROLAN_TEST_WIDE",
             "/donn\xC3\xA9"
             "es/\xE4\xB8\xAD",
             1);
    ::unsetenv("FERROLAN_TEST_UNSET");
    // Expected texts for ~ and %HOME% are built from HOME, so it needs a value; one that is
    // already set is kept.
    if (homeFolder().empty()) ::setenv("HOME", "/home/tester", 1);
  }
  void TearDown() override {
    ::unsetenv("FERROLAN_TEST_A");
    ::unsetenv("FERROLAN_TEST_REF");
    ::unsetenv("FERROLAN_TEST_WIDE");
  }
};

Json object(std::initializer_list<std::pair<std::string, Json>> members) { return Json::makeObject(members); }

TEST_F(EnvironmentTest, FolderSettingExpandsHomeBetweenPercentSigns) {
  // The spaces around the setting are dropped as well: with HOME=/home/tester the result is
  // "/home/tester/Downloads".
  const Settings read = localsend::readSettings(object({{"folder", "  %HOME%/Downloads "}}));
  EXPECT_EQ(base::toUtf8(read.folder), homeFolder() + "/Downloads");
}

TEST_F(EnvironmentTest, ExpandsEachFormAndKeepsEverythingElseAsWritten) {
  const std::string home = homeFolder();
  struct Case {
    std::u16string input;
    std::string expected;
  };
  // An unset %NAME% uses up its closing percent sign: in "%FERROLAN_TEST_UNSET%FERROLAN_TEST_A%"
  // the second sign cannot open a new reference, so the set name after it stays as text.
  const std::vector<Case> cases = {
      {u"%FERROLAN_TEST_A%/x", "/alpha/x"},
      {u"$FERROLAN_TEST_A/x", "/alpha/x"},
      {u"${FERROLAN_TEST_A}x", "/alphax"},
      {u"a%FERROLAN_TEST_A%$FERROLAN_TEST_A${FERROLAN_TEST_A}", "a/alpha/alpha/alpha"},
      {u"~", home},
      {u"~/Downloads", home + "/Downloads"},
      {u"$FERROLAN_TEST_WIDE/in",
       "/donn\xC3\xA9"
       "es/\xE4\xB8\xAD/in"},
      // A value is not expanded again.
      {u"$FERROLAN_TEST_REF", "$FERROLAN_TEST_A"},
      // The longest shell name is taken.
      {u"$FERROLAN_TEST_Ax", "$FERROLAN_TEST_Ax"},
      // Unset variables keep their text.
      {u"%FERROLAN_TEST_UNSET%/x", "%FERROLAN_TEST_UNSET%/x"},
      {u"$FERROLAN_TEST_UNSET/x", "$FERROLAN_TEST_UNSET/x"},
      {u"${FERROLAN_TEST_UNSET}/x", "${FERROLAN_TEST_UNSET}/x"},
      {u"%FERROLAN_TEST_UNSET%FERROLAN_TEST_A%", "%FERROLAN_TEST_UNSET%FERROLAN_TEST_A%"},
      // Texts that are no reference at all.
      {u"/plain/folder", "/plain/folder"},
      {u"100% sure", "100% sure"},
      {u"%%", "%%"},
      {u"%", "%"},
      {u"$", "$"},
      {u"$5/x", "$5/x"},
      {u"${FERROLAN_TEST_A", "${FERROLAN_TEST_A"},
      {u"${}", "${}"},
      {u"a/~", "a/~"},
      {u"~user/x", "~user/x"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::toUtf8(c.input));
    EXPECT_EQ(base::toUtf8(localsend::expandEnvironment(c.input)), c.expected);
  }
}

TEST_F(EnvironmentTest, TextWithoutReferencesComesBackUnitForUnit) {
  // An unpaired surrogate would not survive a round trip through UTF-8.
  const std::u16string odd = u"/in/\xD800/%%/$/\u4E2D";
  // Compared as UTF-16, since converting to UTF-8 for EXPECT_EQ could hide a changed surrogate.
  EXPECT_TRUE(localsend::expandEnvironment(odd) == odd);
  const std::u16string expanded = localsend::expandEnvironment(u"\xD800$FERROLAN_TEST_A");
  EXPECT_TRUE(expanded == u"\xD800/alpha");
}

TEST(ComputerName, IsTheHostName) {
  const std::string name = localsend::computerName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(base::cleanUtf8(name), name);
  std::ifstream file("/proc/sys/kernel/hostname");
  std::string hostName;
  // The comparison is skipped where this file cannot be read; getline drops its line end.
  if (std::getline(file, hostName) && !hostName.empty()) {
    EXPECT_EQ(name, hostName);
  }
}

}  // namespace
