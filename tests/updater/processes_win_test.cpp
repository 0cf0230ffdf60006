// Processes on Windows as the updater uses them: a started program's end and exit code,
// its arguments arriving whole, holding, listing, naming and ending a running one.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/temp_folder.h"
#include "updater/processes.h"

namespace ostrival {
namespace {

using std::chrono::milliseconds;
// A guard against a hung child, never a measure of speed.
constexpr milliseconds kProcessGuard(60000);
constexpr char kChildMarker[] = "--processes-win-child";

std::string utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::string thisProgram() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return utf8(std::wstring(path, length));
}

std::string systemProgram(const char* name) {
  wchar_t folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return utf8(std::wstring(folder, length)) + "\\" + name;
}

// Arguments that only arrive whole when quoted by the command-line rules.
const std::vector<std::string> kAwkwardArguments = {
    "plain",
    "",
    "two words",
    "tab\there",
    "say \"hi\"",
    "trailing\\",
    "C:\\Program Files\\Rendalo\\",
    "back\\\\\"slashes",
    "\\\\server\\share",
    "\xC3\xBC\xE6\x96\x87 unicode",
};

// This test program started again to run just one of the child-side tests below.
std::vector<std::string> childArguments(const std::string& test, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--gtest_also_run_disabled_tests", "--gtest_filter=ProcessesWinChild." + test,
                                   kChildMarker};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The child side: the arguments after the marker, exactly as this process received them.
TEST(ProcessesWinChild, DISABLED_ReceivesItsArgumentsWhole) {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> received;
  bool afterMarker = false;
  for (int i = 1; i < count; ++i) {
    if (afterMarker) received.push_back(utf8(argv[i]));
    afterMarker = afterMarker || utf8(argv[i]) == kChildMarker;
  }
  ::LocalFree(argv);
  EXPECT_EQ(received, kAwkwardArguments);
}

TEST(ProcessesWinChild, DISABLED_RunsUntilEnded) { std::this_thread::sleep_for(kProcessGuard); }

TEST(ProcessesWin, AStartedProgramEndsWithItsExitCode) {
  int error = 0;
  auto child = startProcess(systemProgram("cmd.exe"), {"/c", "exit 3"}, "", &error);
  ASSERT_TRUE(child.has_value()) << error;
  EXPECT_GT(child->id(), 0);
  EXPECT_TRUE(child->waitForEnd(kProcessGuard));
  EXPECT_TRUE(child->hasEnded());
  EXPECT_EQ(child->exitCode(), 3);
}

TEST(ProcessesWin, ArgumentsArriveWhole) {
  std::string program = thisProgram();
  // Started the way the launcher is: its full path, in a working folder.
  testing_support::TempFolder folder;
  const std::u8string folderText = folder.path().u8string();
  int error = 0;
  auto child = startProcess(program, childArguments("DISABLED_ReceivesItsArgumentsWhole", kAwkwardArguments),
                            std::string(folderText.begin(), folderText.end()), &error);
  ASSERT_TRUE(child.has_value()) << error;
  ASSERT_TRUE(child->waitForEnd(kProcessGuard));
  EXPECT_EQ(child->exitCode(), 0) << "the child saw other arguments";
}

TEST(ProcessesWin, AMissingProgramIsNotStarted) {
  testing_support::TempFolder folder;
  const std::u8string missing = (folder.path() / "missing.exe").u8string();
  int error = 0;
  EXPECT_FALSE(startProcess(std::string(missing.begin(), missing.end()), {}, "", &error).has_value());
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
}

TEST(ProcessesWin, ARunningProcessIsHeldListedNamedAndEnded) {
  int error = 0;
  auto child = startProcess(thisProgram(), childArguments("DISABLED_RunsUntilEnded"), "", &error);
  ASSERT_TRUE(child.has_value()) << error;
  const long pid = child->id();

  auto held = Process::hold(pid, &error);
  ASSERT_TRUE(held.has_value()) << error;
  EXPECT_FALSE(held->hasEnded());
  auto ids = listProcessIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), pid));
  EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), currentProcessId()));
  EXPECT_EQ(processImagePath(pid), thisProgram());

  EXPECT_TRUE(held->terminate());
  EXPECT_TRUE(held->waitForEnd(kProcessGuard));
  EXPECT_EQ(held->exitCode(), std::nullopt) << "a process we did not start has no known exit code";
  EXPECT_TRUE(child->waitForEnd(kProcessGuard));
  EXPECT_EQ(child->exitCode(), 1);

  // A moved process keeps its handle; the one moved from holds nothing.
  Process moved = std::move(*child);
  EXPECT_EQ(moved.exitCode(), 1);
  EXPECT_FALSE(child->terminate());
}

TEST(ProcessesWin, NoProcessIsHeldForAnIdThatCannotBeOne) {
  // 4294967296 is one past the largest id the system can give.
  for (ProcessId pid : {ProcessId{0}, ProcessId{-4}, ProcessId{4294967296}}) {
    int error = 0;
    EXPECT_FALSE(Process::hold(pid, &error).has_value()) << pid;
    EXPECT_EQ(error, ERROR_INVALID_PARAMETER) << pid;
    EXPECT_EQ(processImagePath(pid), std::nullopt) << pid;
  }
}

TEST(ProcessesWin, AFolderResolvesToItsFullPath) {
  testing_support::TempFolder folder;
  std::filesystem::create_directory(folder / "inner");
  const std::u8string inner = (folder / "inner").u8string();
  const std::u8string dotted = (folder / "inner" / ".." / "inner").u8string();
  auto resolved = resolvedFolder(std::string(dotted.begin(), dotted.end()));
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(::CompareStringOrdinal(std::filesystem::path(*resolved).c_str(), -1, std::filesystem::path(inner).c_str(),
                                   -1, TRUE),
            CSTR_EQUAL)
      << *resolved;
  const std::u8string missing = (folder / "missing").u8string();
  EXPECT_EQ(resolvedFolder(std::string(missing.begin(), missing.end())), std::nullopt);
}

}  // namespace
}  // namespace ostrival
