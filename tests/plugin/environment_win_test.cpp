// The machine as Windows tells it to the settings: "%NAME%" expanded by the system,
// the computer's name and the program's own path.
#include <gtest/gtest.h>
#include <windows.h>

#include "plugin/environment.h"
#include "base/text.h"

namespace localsend {
namespace {

// Compares expandEnvironment, computerName and programPath with what Windows itself reports. The
// first test sets one variable in this process and clears another, then runs a table in which
// $NAME, ${NAME} and ~ must come back untouched. The other two ask the system for the host name
// and look at the running executable.
TEST(EnvironmentWin, OnlyThePercentFormIsExpandedAndUnsetNamesStay) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"FERROLAN_TEST_FOLDER", L"C:\\Users\\\u5F20\\Downloads"));
  ::SetEnvironmentVariableW(L"FERROLAN_TEST_UNSET", nullptr);
  struct Case {
    std::u16string text;
    std::u16string expanded;
  };
  // The text with a null inside needs its length, 2 + 22 = 24 units, or the string would end at
  // the null; it must come back whole and unexpanded.
  const Case cases[] = {
      {u"%FERROLAN_TEST_FOLDER%\\in", u"C:\\Users\\\u5F20\\Downloads\\in"},
      {u"%ferrolan_test_folder%", u"C:\\Users\\\u5F20\\Downloads"},  // names ignore case
      {u"%FERROLAN_TEST_UNSET%\\x", u"%FERROLAN_TEST_UNSET%\\x"},
      {u"$FERROLAN_TEST_FOLDER ${FERROLAN_TEST_FOLDER} ~", u"$FERROLAN_TEST_FOLDER ${FERROLAN_TEST_FOLDER} ~"},
      {u"100% sure", u"100% sure"},
      {std::u16string(u"a\0%FERROLAN_TEST_FOLDER%", 24), std::u16string(u"a\0%FERROLAN_TEST_FOLDER%", 24)},
      {u"", u""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(base::toUtf8(expandEnvironment(test.text)), base::toUtf8(test.expanded)) << base::toUtf8(test.text);
  }
}

TEST(EnvironmentWin, ComputerNameIsTheSystemsDnsHostName) {
  wchar_t name[256] = {};
  // Goes in as the buffer's capacity and comes back as the name's length without the terminating
  // null.
  DWORD size = 256;
  ASSERT_TRUE(::GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &size));
  EXPECT_EQ(computerName(), base::toUtf8(std::u16string(reinterpret_cast<const char16_t*>(name), size)));
  EXPECT_FALSE(computerName().empty());
}

TEST(EnvironmentWin, ProgramPathIsThisTestProgram) {
  const std::filesystem::path path = programPath();
  EXPECT_EQ(path.filename(), "plugin_tests.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path.string();
}

}  // namespace
}  // namespace localsend
