// The portable update end to end on Windows: the real ostrival.exe against the Windows
// fake launcher (copied in as "Rendalo.exe") in a temporary program folder, meeting it
// only through the system's named mutex, named event and message window. Every wait of
// the updater is shortened through the test time scale.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/updater/log_messages.h"
#include "updater/launcher.h"
#include "updater/processes.h"
#include "updater/swap.h"

namespace ostrival {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A guard against a hung child, never a measure of speed.
constexpr milliseconds kGuard(60000);
// Generous enough that the launcher's own steps (and Wine's process starts) fit in the
// shortened waits.
constexpr double kRoomyScale = 0.1;
// Short, for waits that are meant to run out.
constexpr double kShortScale = 0.01;

std::string utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A program of this build as a full Windows path.
fs::path builtProgram(const char* relative) {
  return fs::absolute(fs::path(FERROLAN_BINARY_DIR) / relative).make_preferred();
}

// Every file and folder under folder: relative path -> content or "<folder>".
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    std::string relative = fs::relative(it->path(), folder).generic_string();
    entries[relative] = it->is_directory() ? "<folder>" : testing_support::TempFolder::read(it->path());
  }
  return entries;
}

// Names of our own per run and per test, so that nothing left by one test meets the next.
std::string uniqueObjectName(const std::string& kind) {
  static int counter = 0;
  return "Local\\OstrivalUpdateTest." + kind + "." + std::to_string(currentProcessId()) + "." +
         std::to_string(++counter);
}

struct RecordLine {
  std::string label;
  ProcessId pid = 0;
  std::string step;
};

class PortableUpdateWin : public ::testing::Test {
 protected:
  ~PortableUpdateWin() override {
    // Launchers the updater started are not our children: every process whose image
    // lies in our folder is ended, even one that had no time to write its record yet.
    const std::string folder = utf8Path(temp.path()) + "\\";
    for (ProcessId pid : listProcessIds()) {
      std::optional<std::string> image = processImagePath(pid);
      if (!image || !image->starts_with(folder)) continue;
      int error = 0;
      if (auto process = Process::hold(pid, &error)) {
        process->terminate();
        process->waitForEnd(kGuard);
      }
    }
    ::SetEnvironmentVariableW(L"OSTRIVAL_TEST_TIME_SCALE", nullptr);
  }

  // The fake launcher as folder\Rendalo.exe with its settings beside it.
  void installLauncher(const fs::path& folder, const std::string& settings) const {
    fs::create_directories(folder);
    fs::copy_file(builtProgram("tools/fake_launcher_win/fake_launcher_win.exe"), folder / "Rendalo.exe",
                  fs::copy_options::overwrite_existing);
    temp.write(utf8Path(fs::relative(folder / "fake_launcher.conf", temp.path())),
               settings + "\ninstance=" + instance + "\nrecord=" + utf8Path(record) + "\n");
  }

  // The running version: it ends as soon as the updater says it holds it (or never
  // does), and when started again with "--background" it comes up at once.
  void makeOldVersion(const std::string& onReady) {
    installLauncher(app, "name=old\nready=" + ready + "\non_ready=" + onReady + "\nbackground=up");
    temp.write("app/readme.txt", "old readme");
    temp.write("app/lib/old.txt", "old lib");
    temp.write("app/data/settings.json", "{\"kept\":true}");
  }

  // The staged version with the given behaviour after "--background".
  void makeNewVersion(const std::string& background) {
    installLauncher(stage, "name=new\n" + background);
    temp.write("stage/readme.txt", "new readme");
    temp.write("stage/lib/new.txt", "new lib");
    temp.write("stage/extra.txt", "only in the new version");
    temp.write("stage/DATA/settings.json", "{\"kept\":false}");
  }

  std::vector<RecordLine> recordLines() const {
    std::vector<RecordLine> lines;
    std::istringstream in(testing_support::TempFolder::read(record));
    for (std::string text; std::getline(in, text);) {
      std::istringstream words(text);
      RecordLine line;
      words >> line.label >> line.pid;
      std::getline(words >> std::ws, line.step);
      lines.push_back(line);
    }
    return lines;
  }

  // The pid of the launcher the record names with that label and step, waiting for the
  // line: a launcher the updater started may still be on its way to it. 0 when none came.
  ProcessId awaitRecordedPid(const std::string& label, const std::string& step, milliseconds limit = kGuard) const {
    auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const RecordLine& line : recordLines())
        if (line.label == label && line.step == step) return line.pid;
      if (std::chrono::steady_clock::now() > giveUp) return 0;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  bool hasRecord(const std::string& label, ProcessId pid, const std::string& step) const {
    for (const RecordLine& line : recordLines())
      if (line.label == label && line.pid == pid && line.step == step) return true;
    return false;
  }

  // Starts app\Rendalo.exe as the running launcher and waits until it holds its mutex
  // and has created its ready event.
  void startRunningLauncher() {
    int error = 0;
    runningOld = startProcess(utf8Path(app / "Rendalo.exe"), {}, utf8Path(temp.path()), &error);
    ASSERT_TRUE(runningOld.has_value()) << error;
    ASSERT_EQ(awaitRecordedPid("old", "running"), runningOld->id());
  }

  // Runs the real updater on the running launcher; its exit code, -1 when it hung.
  int runUpdate(double timeScale) {
    std::vector<std::string> args = {"--portable",     "--app",         utf8Path(app),
                                     "--stage",        utf8Path(stage), "--backup",
                                     utf8Path(backup), "--pid",         std::to_string(runningOld->id()),
                                     "--ready",        ready,           "--instance",
                                     instance,         "--log",         utf8Path(log)};
    ::SetEnvironmentVariableW(L"OSTRIVAL_TEST_TIME_SCALE", std::to_wstring(timeScale).c_str());
    int error = 0;
    std::optional<Process> updater =
        startProcess(utf8Path(builtProgram("ostrival.exe")), args, utf8Path(temp.path()), &error);
    EXPECT_TRUE(updater.has_value()) << error;
    if (!updater) return -1;
    if (!updater->waitForEnd(kGuard)) {
      ADD_FAILURE() << "the updater did not end";
      updater->terminate();
      updater->waitForEnd(kGuard);
      return -1;
    }
    return updater->exitCode().value_or(-1);
  }

  std::vector<std::string> logMessages() const { return updater_testing::logMessagesOf(log); }

  std::string startedMessage(ProcessId pid) const {
    return "started " + joinPath(utf8Path(app), kLauncherExecutable) + " (pid " + std::to_string(pid) + ")";
  }

  testing_support::TempFolder temp;
  const fs::path app = temp / "app", stage = temp / "stage", backup = temp / "backup";
  const fs::path record = temp / "record.txt", log = temp / "update.log";
  const std::string instance = uniqueObjectName("Instance"), ready = uniqueObjectName("Ready");
  std::optional<Process> runningOld;
};

TEST_F(PortableUpdateWin, SwapsInTheNewVersionAndItComesUp) {
  makeOldVersion("exit");
  makeNewVersion("background=up\nup_delay_ms=300");
  auto staged = snapshot(stage);
  startRunningLauncher();

  EXPECT_EQ(runUpdate(kRoomyScale), 0);

  // The running launcher was told through its event that the updater held it, and ended.
  EXPECT_TRUE(hasRecord("old", runningOld->id(), "ready"));
  EXPECT_TRUE(hasRecord("old", runningOld->id(), "exit 0"));
  ProcessId started = awaitRecordedPid("new", "started --background");
  ASSERT_NE(started, 0);
  EXPECT_TRUE(hasRecord("new", started, "up")) << "done before the message window showed";

  auto installed = snapshot(app);
  for (const auto& [path, content] : staged) {
    if (path.starts_with("DATA")) continue;
    EXPECT_EQ(installed[path], content) << path;
  }
  EXPECT_EQ(installed.count("lib/old.txt"), 0u);
  EXPECT_EQ(installed["data/settings.json"], "{\"kept\":true}");
  EXPECT_FALSE(fs::exists(stage));
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(logMessages(),
            (std::vector<std::string>{"portable update of " + utf8Path(app), "swapped in 5 entries, backed up 4",
                                      startedMessage(started), "done"}));
}

TEST_F(PortableUpdateWin, NewVersionEndingAtOnceIsRolledBackAndTheOldOneStarted) {
  makeOldVersion("exit");
  makeNewVersion("background=exit\nexit_code=7");
  auto before = snapshot(app);
  startRunningLauncher();

  EXPECT_EQ(runUpdate(kRoomyScale), 4);

  EXPECT_EQ(snapshot(app), before);
  EXPECT_FALSE(fs::exists(stage));
  EXPECT_FALSE(fs::exists(backup));
  ProcessId newOne = awaitRecordedPid("new", "exit 7");
  // The launcher started again is the old one, from the files put back.
  ProcessId restarted = awaitRecordedPid("old", "started --background");
  ASSERT_NE(newOne, 0);
  ASSERT_NE(restarted, 0);
  EXPECT_EQ(awaitRecordedPid("old", "up"), restarted);
  EXPECT_EQ(logMessages(),
            (std::vector<std::string>{"portable update of " + utf8Path(app), "swapped in 5 entries, backed up 4",
                                      startedMessage(newOne), "the new version ended at once (exit code 7)",
                                      "rolled back", startedMessage(restarted)}));
}

TEST_F(PortableUpdateWin, LauncherThatDoesNotEndLeavesTheProgramFolderUntouched) {
  makeOldVersion("stay");
  makeNewVersion("background=up");
  auto before = snapshot(app);
  startRunningLauncher();

  EXPECT_EQ(runUpdate(kShortScale), 2);

  EXPECT_EQ(snapshot(app), before);
  EXPECT_FALSE(fs::exists(stage));
  EXPECT_FALSE(fs::exists(backup));
  // Told that it is held, it stays: nothing was started in its place.
  EXPECT_TRUE(hasRecord("old", runningOld->id(), "ready"));
  EXPECT_FALSE(runningOld->hasEnded());
  EXPECT_EQ(awaitRecordedPid("new", "started --background", milliseconds(0)), 0);
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"portable update of " + utf8Path(app),
                                                     "Rendalo (pid " + std::to_string(runningOld->id()) +
                                                         ") did not end: nothing replaced"}));
}

}  // namespace
}  // namespace ostrival
