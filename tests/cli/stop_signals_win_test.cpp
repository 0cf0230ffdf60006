// The main loop's wait on Windows: standard input as a pipe, a file or the NUL device
// (swapped in with SetStdHandle), and a Ctrl+C sent to the test's own console.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "cli/stop_signals.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Standard input replaced for one test, put back after it.
class StandardInput {
 public:
  explicit StandardInput(HANDLE handle) : saved_(::GetStdHandle(STD_INPUT_HANDLE)) {
    ::SetStdHandle(STD_INPUT_HANDLE, handle);
  }
  ~StandardInput() { ::SetStdHandle(STD_INPUT_HANDLE, saved_); }
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

 private:
  HANDLE saved_;
};

bool write(HANDLE pipe, const std::string& bytes) {
  DWORD written = 0;
  return ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

TEST(StopSignalsWin, APipeWakesTheWaitWhenALineComesAndAgainWhenItEnds) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_TRUE(::CreatePipe(&reading, &writing, nullptr, 0));
  StandardInput input(reading);

  EXPECT_EQ(waitForWake(60, true), Wake::timeout);  // nothing written yet
  std::thread writer([&] {
    std::this_thread::sleep_for(100ms);
    write(writing, "yes\n");
  });
  const auto start = Clock::now();
  EXPECT_EQ(waitForWake(10000, true), Wake::input);
  EXPECT_LT(Clock::now() - start, 5s);  // woken by the line, not by the end of the wait
  writer.join();
  std::string got;
  ASSERT_TRUE(readInput(&got));
  EXPECT_EQ(got, "yes\n");
  // Not watched: the line waiting in the pipe does not wake the wait.
  ASSERT_TRUE(write(writing, "n\n"));
  EXPECT_EQ(waitForWake(60, false), Wake::timeout);
  EXPECT_EQ(waitForWake(60, true), Wake::input);
  ASSERT_TRUE(readInput(&got));
  EXPECT_EQ(got, "yes\nn\n");

  ::CloseHandle(writing);
  EXPECT_EQ(waitForWake(10000, true), Wake::input);
  EXPECT_FALSE(readInput(&got));
  ::CloseHandle(reading);
}

TEST(StopSignalsWin, AFileOrTheNulDeviceIsReadyAtOnce) {
  testing_support::TempFolder folder;
  const std::filesystem::path answers = folder.write("answers", "a\r\nb\n");
  HANDLE file = ::CreateFileW(answers.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardInput input(file);
    EXPECT_EQ(waitForWake(10000, true), Wake::input);
    std::string got;
    ASSERT_TRUE(readInput(&got));
    EXPECT_EQ(got, "a\r\nb\n");  // bytes as they are
    EXPECT_EQ(waitForWake(10000, true), Wake::input);
    EXPECT_FALSE(readInput(&got));
  }
  ::CloseHandle(file);

  HANDLE nothing =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nothing, INVALID_HANDLE_VALUE);
  {
    StandardInput input(nothing);
    EXPECT_EQ(waitForWake(10000, true), Wake::input);
    std::string got;
    EXPECT_FALSE(readInput(&got));
  }
  ::CloseHandle(nothing);
}

// Last in this file: a stop, once asked for, holds for the rest of the process.
TEST(StopSignalsWin, CtrlCEndsTheWaitAndEveryWaitAfterIt) {
  installStopSignals();
  EXPECT_EQ(waitForWake(30, false), Wake::timeout);
  // Ctrl+C reaches every process of a console: the test takes a console of its own
  // first, which it can only while its output does not go to the shared one.
  DWORD mode = 0;
  if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) GTEST_SKIP() << "output goes to a shared console";
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  bool sent = false;
  std::thread sender([&] {
    std::this_thread::sleep_for(100ms);
    sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  });
  const auto start = Clock::now();
  const Wake woken = waitForWake(10000, false);
  const auto waited = Clock::now() - start;
  sender.join();
  ASSERT_TRUE(sent);
  EXPECT_EQ(woken, Wake::stop);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(waitForWake(10000, true), Wake::stop);
}

}  // namespace
}  // namespace ferrolan_cli
