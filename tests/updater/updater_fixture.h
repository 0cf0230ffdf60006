// A small real world for the updater's tests: a temporary folder with a program
// folder, a stage, a runtime folder of its own (so runs never meet), the fake launcher
// copied in as "Rendalo", and helpers that run the real ostrival and read what it left.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/log_messages.h"

namespace updater_testing {

namespace fs = std::filesystem;

inline const std::string kOstrival = FERROLAN_BINARY_DIR "/ostrival";
inline const std::string kFakeLauncher = FERROLAN_BINARY_DIR "/tools/fake_launcher/fake_launcher";
// A guard against a hung child, never a measure of speed.
inline constexpr std::chrono::seconds kGuard(60);

// Starts exe with this process's environment changed by overrides; standard output
// and error go to the given files.
inline std::unique_ptr<testing_support::ChildProcess> spawnWith(const std::string& exe,
                                                                const std::vector<std::string>& args,
                                                                const std::map<std::string, std::string>& overrides,
                                                                const fs::path& workingFolder, const fs::path& out,
                                                                const fs::path& err) {
  using testing_support::ChildStream;
  std::vector<std::string> arguments{exe};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<std::string> environment;
  for (const auto& [name, value] : overrides) environment.push_back(name + "=" + value);
  auto child = std::make_unique<testing_support::ChildProcess>(
      testing_support::ChildSpec{arguments, environment, workingFolder, ChildStream::discarded(),
                                 ChildStream::toFile(out), ChildStream::toFile(err)});
  if (!child->started()) ADD_FAILURE() << child->startError();
  return child;
}

// The child's exit code; -1 when it had to be killed at the guard or ended by a signal.
inline int waitForExit(testing_support::ChildProcess& child) {
  const std::optional<int> code = child.waitOrKill(kGuard);
  if (!code) ADD_FAILURE() << "process " << child.pid() << " did not end";
  return code && *code < 128 ? *code : -1;
}

// Every file, folder and link under folder: relative path -> content, "<folder>" or "-> target".
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    std::string relative = fs::relative(it->path(), folder).string();
    if (it->is_symlink())
      entries[relative] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      entries[relative] = "<folder>";
    else
      entries[relative] = testing_support::TempFolder::read(it->path());
  }
  return entries;
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class UpdaterWorld {
 public:
  UpdaterWorld()
      : app(temp / "app"),
        stage(temp / "stage"),
        backup(temp / "backup"),
        runtime(temp / "run"),
        record(temp / "record.txt"),
        log(temp / "update.log") {
    fs::create_directories(app);
    fs::create_directories(stage);
    fs::create_directories(runtime);
  }

  ~UpdaterWorld() {
    // Launchers the updater started are not our children: find them by their image.
    for (const std::string& line : recordLines()) {
      std::istringstream words(line);
      std::string name;
      long pid = 0;
      words >> name >> pid;
      std::error_code error;
      std::string image = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
      if (!error && image.starts_with(temp.path().string())) kill(static_cast<pid_t>(pid), SIGKILL);
    }
    children_.clear();
  }

  // The fake launcher as folder/Rendalo with its settings beside it.
  void installLauncher(const fs::path& folder, const std::string& settings) const {
    fs::copy_file(kFakeLauncher, folder / "Rendalo", fs::copy_options::overwrite_existing);
    temp.write(fs::relative(folder / "fake_launcher.conf", temp.path()).string(),
               settings + "\nrecord=" + record.string() + "\n");
  }

  std::map<std::string, std::string> environment(double timeScale) const {
    return {{"XDG_RUNTIME_DIR", runtime.string()}, {"OSTRIVAL_TEST_TIME_SCALE", std::to_string(timeScale)}};
  }

  // Starts app/Rendalo as the running launcher and waits until it holds its mutex
  // and reads its ready event.
  pid_t startRunningLauncher(const std::string& name) {
    children_.push_back(
        spawnWith((app / "Rendalo").string(), {}, environment(1.0), temp.path(), "/dev/null", "/dev/null"));
    const pid_t pid = children_.back()->pid();
    EXPECT_TRUE(waitForRecord(name + " " + std::to_string(pid) + " running"));
    return pid;
  }

  RunResult runOstrival(const std::vector<std::string>& args, double timeScale,
                        const fs::path& workingFolder = {}) const {
    fs::path out = temp / "ostrival.out", err = temp / "ostrival.err";
    RunResult result;
    auto ostrival = spawnWith(kOstrival, args, environment(timeScale),
                              workingFolder.empty() ? temp.path() : workingFolder, out, err);
    if (ostrival->started()) result.exitCode = waitForExit(*ostrival);
    result.out = testing_support::TempFolder::read(out);
    result.err = testing_support::TempFolder::read(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  std::vector<std::string> recordLines() const {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool hasRecord(const std::string& wanted) const {
    for (const std::string& line : recordLines())
      if (line == wanted) return true;
    return false;
  }

  bool waitForRecord(const std::string& wanted) const {
    auto giveUp = std::chrono::steady_clock::now() + kGuard;
    while (!hasRecord(wanted)) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The pid of the launcher the record names with that label and step ("new", "up").
  long recordedPid(const std::string& name, const std::string& step) const {
    for (const std::string& line : recordLines()) {
      std::istringstream words(line);
      std::string label, what;
      long pid = 0;
      words >> label >> pid;
      std::getline(words >> std::ws, what);
      if (label == name && what == step) return pid;
    }
    return 0;
  }

  // As recordedPid, but waits for the line: a launcher the updater started may still be
  // on its way to it when the updater ends.
  long awaitRecordedPid(const std::string& name, const std::string& step) const {
    auto giveUp = std::chrono::steady_clock::now() + kGuard;
    long pid = 0;
    while ((pid = recordedPid(name, step)) == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
  }

  std::vector<std::string> logMessages() const { return updater_testing::logMessagesOf(log); }

  testing_support::TempFolder temp;
  fs::path app, stage, backup, runtime, record, log;

 private:
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children_;
};

}  // namespace updater_testing
