// The program's arguments on Windows come from the wide command line, so a name in any
// script arrives whole as UTF-8, not through the legacy code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/program_arguments.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kRecordVariable = "FERROLAN_ARGUMENTS_RECORD";
const std::string kAwkward = "C:\\Grüße\\日本 – ü.txt";

// Started by the test below: writes the arguments it was given, one a line.
TEST(ProgramArgumentsWinChild, DISABLED_RecordsItsArguments) {
  const char* record = std::getenv(kRecordVariable);
  ASSERT_NE(record, nullptr);
  std::ofstream out(std::filesystem::u8path(record), std::ios::binary);
  for (const std::string& argument : base::programArguments(0, nullptr)) out << argument << "\n";
}

TEST(ProgramArgumentsWin, ANameInAnyScriptArrivesWhole) {
  testing_support::TempFolder folder;
  const std::filesystem::path record = folder / "arguments.txt";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"FERROLAN_ARGUMENTS_RECORD", record.wstring().c_str()));
  wchar_t program[MAX_PATH];
  ASSERT_NE(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_filter=ProgramArgumentsWinChild.* --gtest_also_run_disabled_tests \"" +
                         std::filesystem::u8path(kAwkward).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(
      ::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
  // A guard against a hung child, never a measure of speed.
  EXPECT_EQ(::WaitForSingleObject(started.hProcess, 60000), WAIT_OBJECT_0);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  std::ifstream in(record, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "--gtest_filter=ProgramArgumentsWinChild.*\n--gtest_also_run_disabled_tests\n" + kAwkward + "\n");
}

}  // namespace
