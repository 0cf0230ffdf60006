// The updater run end to end: the real ostrival against the fake launcher in a
// temporary program folder, with every wait shortened through the test time scale.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/updater/updater_fixture.h"

namespace updater_testing {
namespace {

// The fake launcher listens for this name and the updater gets it through "--ready". Both sides
// must use the same one, or the old launcher would never be told to end.
const char kReadyEvent[] = "Local\\Rendalo.UpdateReady";
// Generous enough that the launcher's own steps always fit in the shortened waits.
constexpr double kRoomyScale = 0.1;
// Short, for waits that are meant to run out.
constexpr double kShortScale = 0.01;

// A test first lays out both versions, then takes its snapshots, then runs the updater. The
// snapshots cannot come later, because the run moves entries out of both folders and removes the
// stage.
class PortableUpdate : public ::testing::Test {
 protected:
  // The running version: it ends as soon as the updater says it holds it, and when
  // started again with "--background" it comes up at once.
  void makeOldVersion(const std::string& onReady = "exit") {
    // With "stay" instead of "exit" the launcher keeps running after the ready event, for the
    // tests in which the updater has to give up.
    world.installLauncher(world.app,
                          "name=old\nready=" + std::string(kReadyEvent) + "\non_ready=" + onReady + "\nbackground=up");
    world.temp.write("app/readme.txt", "old readme");
    world.temp.write("app/lib/old.txt", "old lib");
    world.temp.write("app/data/settings.json", "{\"kept\":true}");
  }

  // The staged version with the given behaviour after "--background".
  void makeNewVersion(const std::string& background) {
    world.installLauncher(world.stage, "name=new\n" + background);
    world.temp.write("stage/readme.txt", "new readme");
    // The two versions have different files in lib, which tells a replaced folder from a merged
    // one: merging would leave lib/old.txt beside lib/new.txt.
    world.temp.write("stage/lib/new.txt", "new lib");
    world.temp.write("stage/extra.txt", "only in the new version");
    // The upper-case name is deliberate. On a file system that minds case, a swap that passed over
    // only "data" would install this as a second folder.
    world.temp.write("stage/DATA/settings.json", "{\"kept\":false}");
  }

  // The order matters to callers: one test replaces the "--app" value by its position, index 2. A
  // launcher id of 0 stands for a process that the updater cannot hold.
  std::vector<std::string> portableArguments(pid_t launcher) const {
    // Trailing separators on the folders must not matter.
    return {"--portable",
            "--app",
            world.app.string() + "/",
            "--stage",
            world.stage.string() + "//",
            "--backup",
            world.backup.string(),
            "--pid",
            std::to_string(launcher),
            "--ready",
            kReadyEvent,
            "--log",
            world.log.string()};
  }

  // The new version is also started from this path, not from the stage, since it runs only after
  // the swap.
  std::string launcherPath() const { return (world.app / "Rendalo").string(); }
  std::string startedMessage(long pid) const {
    return "started " + launcherPath() + " (pid " + std::to_string(pid) + ")";
  }

  // Starts the old version as the running launcher and lets the updater replace it.
  RunResult runUpdate(double timeScale) {
    // The launcher has to run before the arguments are built, because they carry its process id.
    // The id stays in the fixture so that tests can compose the records and messages they expect.
    old = world.startRunningLauncher("old");
    return world.runOstrival(portableArguments(old), timeScale);
  }

  UpdaterWorld world;
  pid_t old = 0;
};

TEST_F(PortableUpdate, SwapsInTheNewVersionAndRemovesBackupAndStage) {
  makeOldVersion();
  // The delay keeps the new launcher from being up at once, so the updater has to wait for it; 300
  // ms must still fit into the wait as kRoomyScale shortens it.
  makeNewVersion("background=up\nup_delay_ms=300");
  auto stagedEntries = snapshot(world.stage);

  RunResult run = runUpdate(kRoomyScale);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(world.hasRecord("old " + std::to_string(old) + " ready"));
  long started = world.recordedPid("new", "started --background");
  // An id of 0 means that no such record was found, so the test stops here instead of looking for
  // records of process 0.
  ASSERT_NE(started, 0);
  EXPECT_TRUE(world.hasRecord("new " + std::to_string(started) + " up"));

  auto installed = snapshot(world.app);
  for (const auto& [path, content] : stagedEntries) {
    if (path.starts_with("DATA")) continue;
    // A missing path reads as empty text here and so fails against the staged content. The lookup
    // may add that path to the map, but no path counted below is a staged one compared here.
    EXPECT_EQ(installed[path], content) << path;
  }
  EXPECT_EQ(installed.count("lib/old.txt"), 0u);
  EXPECT_EQ(installed["data/settings.json"], "{\"kept\":true}");
  EXPECT_EQ(installed.count("DATA"), 0u);
  EXPECT_FALSE(fs::exists(world.stage));
  EXPECT_FALSE(fs::exists(world.backup));

  // One entry more goes in than is backed up, because extra.txt has no counterpart in the old
  // version.
  EXPECT_EQ(world.logMessages(),
            (std::vector<std::string>{"portable update of " + world.app.string(), "swapped in 5 entries, backed up 4",
                                      startedMessage(started), "done"}));
}

TEST_F(PortableUpdate, NewVersionEndingAtOnceIsRolledBackAndTheOldOneStarted) {
  makeOldVersion();
  makeNewVersion("background=exit\nexit_code=7");
  auto before = snapshot(world.app);

  RunResult run = runUpdate(kRoomyScale);

  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(snapshot(world.app), before);
  EXPECT_FALSE(fs::exists(world.stage));
  EXPECT_FALSE(fs::exists(world.backup));
  // The new version's record is already there, since the updater saw that process end. The
  // restarted launcher may write its own only after the updater has gone, so that one is awaited.
  long newOne = world.recordedPid("new", "exit 7");
  long restarted = world.awaitRecordedPid("old", "started --background");
  ASSERT_NE(newOne, 0);
  ASSERT_NE(restarted, 0);
  EXPECT_TRUE(world.waitForRecord("old " + std::to_string(restarted) + " up"));
  EXPECT_EQ(world.logMessages(),
            (std::vector<std::string>{"portable update of " + world.app.string(), "swapped in 5 entries, backed up 4",
                                      startedMessage(newOne), "the new version ended at once (exit code 7)",
                                      "rolled back", startedMessage(restarted)}));
}

TEST_F(PortableUpdate, NewVersionNeverComingUpIsEndedAndRolledBack) {
  makeOldVersion();
  makeNewVersion("background=never");
  auto before = snapshot(world.app);

  RunResult run = runUpdate(kShortScale);

  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(snapshot(world.app), before);
  auto messages = world.logMessages();
  // The messages are read by index from here on, so a wrong count must end the test.
  ASSERT_EQ(messages.size(), 6u);
  std::string startedPrefix = "started " + launcherPath() + " (pid ";
  ASSERT_TRUE(messages[2].starts_with(startedPrefix)) << messages[2];
  // The id comes from the log, and the conversion stops at the closing bracket: "812)" gives 812.
  long newOne = std::stol(messages[2].substr(startedPrefix.size()));
  EXPECT_EQ(messages[3], "the new version did not come up in time");
  EXPECT_EQ(messages[4], "rolled back");
  EXPECT_TRUE(messages[5].starts_with(startedPrefix)) << messages[5];
  // Ended by the updater, not by itself: it never records its own exit, and is gone.
  EXPECT_FALSE(world.hasRecord("new " + std::to_string(newOne) + " exit 0"));
  // The exe link is asked for, not the process's folder: a killed process that nobody has
  // collected yet keeps its folder in /proc, but its exe link no longer leads anywhere.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(newOne) + "/exe"));
}

TEST_F(PortableUpdate, LauncherThatDoesNotEndLeavesTheProgramFolderUntouched) {
  makeOldVersion("stay");
  makeNewVersion("background=up");
  auto before = snapshot(world.app);

  RunResult run = runUpdate(kShortScale);

  // Code 2 is the outcome in which no entry was moved. The stage is removed all the same, and the
  // log ends without a start, since the old launcher still runs.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(snapshot(world.app), before);
  EXPECT_FALSE(fs::exists(world.stage));
  EXPECT_FALSE(fs::exists(world.backup));
  EXPECT_EQ(world.recordedPid("new", "started --background"), 0);
  EXPECT_EQ(world.logMessages(),
            (std::vector<std::string>{"portable update of " + world.app.string(),
                                      "Rendalo (pid " + std::to_string(old) + ") did not end: nothing replaced"}));
}

TEST_F(PortableUpdate, LauncherMutexOutlivingAnUnheldProcessLeavesTheProgramFolderUntouched) {
  makeOldVersion("stay");
  makeNewVersion("background=up");
  auto before = snapshot(world.app);
  // The id is dropped on purpose and 0 is passed instead. With no process to hold, the launcher's
  // mutex is all that tells the updater that it still runs.
  world.startRunningLauncher("old");
  auto arguments = portableArguments(0);

  RunResult run = world.runOstrival(arguments, kShortScale);

  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(snapshot(world.app), before);
  EXPECT_FALSE(fs::exists(world.stage));
  EXPECT_EQ(world.logMessages(),
            (std::vector<std::string>{"cannot hold process 0 (22)", "portable update of " + world.app.string(),
                                      "Rendalo still runs: nothing replaced"}));
}

TEST_F(PortableUpdate, FailedMoveInTheMiddleIsUndoneAndTheOldLauncherStarted) {
  makeOldVersion();
  // Five entries; the third cannot be backed up because the backup already holds one.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) world.temp.write(std::string("app/") + name, "old");
  // makeNewVersion is not used, because its entries would sort in among these and c.txt would no
  // longer be the third. When it fails, a.txt and b.txt have already been backed up and must come
  // back.
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    world.temp.write(std::string("stage/") + name, "new");
  world.temp.write("backup/c.txt", "left from an earlier run");
  auto before = snapshot(world.app);

  RunResult run = runUpdate(kRoomyScale);

  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(snapshot(world.app), before);
  EXPECT_FALSE(fs::exists(world.stage));
  // Something had been backed up, so the backup folder stays, as it was before.
  EXPECT_EQ(snapshot(world.backup), (std::map<std::string, std::string>{{"c.txt", "left from an earlier run"}}));
  long restarted = world.awaitRecordedPid("old", "started --background");
  ASSERT_NE(restarted, 0);
  EXPECT_TRUE(world.waitForRecord("old " + std::to_string(restarted) + " up"));
  EXPECT_EQ(world.logMessages(), (std::vector<std::string>{"portable update of " + world.app.string(),
                                                           "move failed (17): " + (world.app / "c.txt").string() +
                                                               " -> " + (world.backup / "c.txt").string(),
                                                           "rolled back", startedMessage(restarted)}));
}

// What an earlier run kept in the backup folder for a manual repair stays there when
// this run fails: before backing anything up (exit 3) or after rolling back (exit 4).
class LeftoverBackup : public PortableUpdate {
 protected:
  // With firstEntryCollides the very first backup move finds its name taken. Without it notes.txt
  // is in nobody's way, the swap goes through, and the failure has to come from the new version
  // itself.
  void expectKeptAfterFailedUpdate(const std::string& newVersion, bool firstEntryCollides, int exitCode) {
    makeOldVersion();
    makeNewVersion(newVersion);
    std::map<std::string, std::string> leftover = {{"notes.txt", "kept for a repair"}};
    // The launcher sorts first among the staged entries.
    if (firstEntryCollides) leftover["Rendalo"] = "left from an earlier run";
    for (const auto& [name, content] : leftover) world.temp.write("backup/" + name, content);
    auto before = snapshot(world.app);

    RunResult run = runUpdate(kRoomyScale);

    EXPECT_EQ(run.exitCode, exitCode);
    EXPECT_EQ(snapshot(world.app), before);
    EXPECT_FALSE(fs::exists(world.stage));
    // The same map that filled the backup folder is expected back, so nothing may be lost from it
    // and nothing of this run may be left in it.
    EXPECT_EQ(snapshot(world.backup), leftover);
    long restarted = world.awaitRecordedPid("old", "started --background");
    ASSERT_NE(restarted, 0);
    EXPECT_TRUE(world.waitForRecord("old " + std::to_string(restarted) + " up"));
  }
};

// The new version would come up well, but it is never started: the run fails at the first move.
TEST_F(LeftoverBackup, KeptWhenTheFirstMoveCollidesWithIt) { expectKeptAfterFailedUpdate("background=up", true, 3); }

TEST_F(LeftoverBackup, KeptWhenTheNewVersionIsRolledBack) {
  expectKeptAfterFailedUpdate("background=exit\nexit_code=7", false, 4);
}

TEST_F(PortableUpdate, ProcessesLeftRunningFromTheProgramFolderAreEnded) {
  makeOldVersion();
  makeNewVersion("background=up");
  // A helper of the old version that would keep its files busy; it holds a mutex of
  // its own, so only its image tells that it belongs to the program folder.
  fs::create_directories(world.app / "helper");
  world.installLauncher(world.app / "helper", "name=helper\ninstance=Local\\Helper");
  auto helper = spawnWith((world.app / "helper" / "Rendalo").string(), {}, world.environment(1.0), world.temp.path(),
                          "/dev/null", "/dev/null");
  // The helper must really be running before the update starts, or there might be no process to
  // find.
  ASSERT_TRUE(world.waitForRecord("helper " + std::to_string(helper->pid()) + " running"));
  old = world.startRunningLauncher("old");
  // The program folder named through a link: running images show the resolved path.
  fs::create_directory_symlink(world.app, world.temp / "app-link");
  // runUpdate would pass the real folder, so the steps are done by hand here to put the link in
  // its place.
  auto arguments = portableArguments(old);
  arguments[2] = (world.temp / "app-link").string();

  RunResult run = world.runOstrival(arguments, kRoomyScale);
  const int helperPid = helper->pid();
  int helperExit = waitForExit(*helper);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(helperExit, -1);  // killed, not ended by itself
  auto messages = world.logMessages();
  ASSERT_GE(messages.size(), 2u);
  // This comes straight after the opening message, so the helper is ended before any entry is
  // swapped.
  EXPECT_EQ(messages[1], "ending process " + std::to_string(helperPid) + " from the program folder");
  EXPECT_EQ(messages.back(), "done");
}

TEST(SetupWatch, HoldsTheUpdatingMutexUntilTheRunEnds) {
  UpdaterWorld world;
  world.installLauncher(world.app, "name=installed\nbackground=up");
  // The long sleep plays Setup; it lasts until the test kills it, so the test decides when the
  // watch may end.
  auto installer = spawnWith("/bin/sleep", {"600"}, {}, world.temp.path(), "/dev/null", "/dev/null");
  // The updater is spawned in the background, because the lock has to be looked at while it runs.
  auto updater = spawnWith(
      kOstrival,
      {"--watch-setup", "--start", (world.app / "Rendalo").string(), "--pid", std::to_string(installer->pid())},
      world.environment(0.01), world.temp.path(), "/dev/null", "/dev/null");
  // The probe tries to take the lock without waiting, and being refused means that someone holds
  // it. A lock it does get goes again with close. The file is opened without being created, so
  // before the updater makes it the answer is simply no.
  auto lockHeld = [&] {
    int fd = open((world.runtime / "Local_Rendalo.Updating.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
  };
  // The updater takes the lock some time after its start, so the test polls, but no longer than
  // kGuard; the check after the loop then asks afresh.
  auto giveUp = std::chrono::steady_clock::now() + kGuard;
  while (!lockHeld() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(lockHeld());

  installer->signal(SIGKILL);
  waitForExit(*installer);
  EXPECT_EQ(waitForExit(*updater), 0);
  EXPECT_FALSE(lockHeld());
  EXPECT_NE(world.awaitRecordedPid("installed", "started --background"), 0);
}

TEST(SetupWatch, StartsTheInstalledLauncherWhenNoneRunsAfterSetup) {
  UpdaterWorld world;
  world.installLauncher(world.app, "name=installed\nbackground=up");
  auto installer = spawnWith("/bin/sleep", {"0.2"}, {}, world.temp.path(), "/dev/null", "/dev/null");

  RunResult run = world.runOstrival({"--watch-setup", "--start", (world.app / "Rendalo").string(), "--pid",
                                     std::to_string(installer->pid()), "--log", world.log.string()},
                                    kShortScale);
  // It is collected only after the run, so its id cannot pass to another process while the updater
  // watches it.
  waitForExit(*installer);

  EXPECT_EQ(run.exitCode, 0);
  long started = world.awaitRecordedPid("installed", "started --background");
  ASSERT_NE(started, 0);
  // The exit code is unknown because on Linux only the parent can collect it, and here that is the
  // test, not the updater.
  EXPECT_EQ(world.logMessages(),
            (std::vector<std::string>{
                "Setup ended (exit code unknown)", "no Rendalo runs after Setup: starting the installed one",
                "started " + (world.app / "Rendalo").string() + " (pid " + std::to_string(started) + ")"}));
}

}  // namespace
}  // namespace updater_testing
