// The updater's command line: how switches and modes are read, and what a run does
// with arguments that make no job.
#include <gtest/gtest.h>

#include "tests/updater/updater_fixture.h"
#include "updater/arguments.h"
#include "updater/updater_run.h"

namespace ostrival {
namespace {

// Each row compares the mode and the whole switch map, so a switch that should have been dropped
// fails a row just as a missing one does. The last mode word wins and so does the last value of a
// repeated switch. A stray word, or a switch with nothing after it, leaves no trace.
TEST(ParseArguments, ReadsModesAndSwitchesAsTheLauncherWritesThem) {
  using Switches = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    Switches switches;
  };
  // Trailing separators are cut from the folder switches but not from "--log": "/opt/r///" becomes
  // "/opt/r", while "/l/" stays. A value made only of separators ("/" or "//") is kept whole, but
  // "C:\" has no such exception and becomes "C:".
  const Case cases[] = {
      {{}, Mode::none, {}},
      {{"--portable"}, Mode::portable, {}},
      {{"--watch-setup"}, Mode::watchSetup, {}},
      {{"--portable", "--watch-setup"}, Mode::watchSetup, {}},
      {{"--watch-setup", "x", "--portable"}, Mode::portable, {}},
      // Mode words are exact: any other "--" word is a switch that takes the next argument.
      {{"--Portable", "x"}, Mode::none, {{"--Portable", "x"}}},
      {{"--log", "--portable"}, Mode::none, {{"--log", "--portable"}}},
      {{"--app", "/a", "--app", "/b"}, Mode::none, {{"--app", "/b"}}},
      {{"stray", "--pid", "12", "--ready"}, Mode::none, {{"--pid", "12"}}},
      {{"--portable", "--pid", "12", "stray", "--ready", "E"}, Mode::portable, {{"--pid", "12"}, {"--ready", "E"}}},
      {{"--app", "/opt/r///", "--stage", "/s/", "--backup", "//", "--log", "/l/"},
       Mode::none,
       {{"--app", "/opt/r"}, {"--stage", "/s"}, {"--backup", "//"}, {"--log", "/l/"}}},
      {{"--app", "/", "--stage", "ab/"}, Mode::none, {{"--app", "/"}, {"--stage", "ab"}}},
      // The launcher on Windows writes its folders with backslashes.
      {{"--app", "C:\\R\\\\", "--stage", "C:\\", "--backup", "C:\\B/\\"},
       Mode::none,
       {{"--app", "C:\\R"}, {"--stage", "C:"}, {"--backup", "C:\\B"}}},
      {{"--app", ""}, Mode::none, {{"--app", ""}}},
  };
  for (const Case& test : cases) {
    // The rows have no names, so the arguments label a failure; the brackets keep an empty one
    // visible, as in [--app][].
    std::string shown;
    for (const auto& arg : test.args) shown += "[" + arg + "]";
    Arguments parsed = parseArguments(test.args);
    EXPECT_EQ(parsed.mode, test.mode) << shown;
    EXPECT_EQ(parsed.switches, test.switches) << shown;
  }
}

// Text without a leading digit gives 0, and a minus sign is no digit, so "-5" does too. The twenty
// nines exceed even 64 bits, so a parser that sums first and limits at the end would wrap round
// and fail that row.
TEST(ParseArguments, ProcessIdIsReadFromItsLeadingDigits) {
  struct Case {
    std::string text;
    ProcessId pid;
  };
  // Ids are unsigned 32-bit on Windows; anything longer is kept as the largest one.
  const Case cases[] = {{"4711", 4711},
                        {"", 0},
                        {"0", 0},
                        {"12ab", 12},
                        {"abc", 0},
                        {"-5", 0},
                        {"4294967295", 4294967295},
                        {"99999999999999999999", 4294967295}};
  for (const Case& test : cases) EXPECT_EQ(parseProcessId(test.text), test.pid) << test.text;
}

}  // namespace
}  // namespace ostrival

namespace updater_testing {
namespace {

TEST(UpdaterRun, ArgumentsThatMakeNoJobGiveExitCodeOneAndSayBadArguments) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  UpdaterWorld world;
  std::string app = world.app.string(), stage = world.stage.string(), log = world.log.string();
  // Each row lacks one thing a job needs: the backup folder, a non-empty backup folder, a mode
  // word, or the program to start.
  const Case cases[] = {
      {"portable without backup", {"--portable", "--app", app, "--stage", stage, "--pid", "0", "--log", log}},
      {"portable with an empty backup", {"--portable", "--app", app, "--stage", stage, "--backup", "", "--log", log}},
      {"no mode", {"--app", app, "--stage", stage, "--backup", app, "--log", log}},
      {"watch-setup without start", {"--watch-setup", "--pid", "0", "--log", log}},
  };
  // The staged file is the witness that no row touches the stage; the snapshot after the loop must
  // still find it with its content.
  world.temp.write("stage/new.txt", "new");
  for (const Case& test : cases) {
    // One world serves all the rows and log lines are appended, so an old log would add its
    // messages to the next row's. On the first row there is nothing to remove, which is no error.
    std::filesystem::remove(world.log);
    RunResult run = world.runOstrival(test.args, 0.01);
    EXPECT_EQ(run.exitCode, 1) << test.what;
    EXPECT_EQ(run.out + run.err, "") << test.what;
    // The second and third rows give no "--pid" and still expect process 0 here, so a missing id
    // counts as 0. The order of the messages also fixes that holding the process is tried before
    // the job is judged.
    EXPECT_EQ(world.logMessages(), (std::vector<std::string>{"cannot hold process 0 (22)", "bad arguments"}))
        << test.what;
  }
  EXPECT_EQ(snapshot(world.stage), (std::map<std::string, std::string>{{"new.txt", "new"}}));
}

TEST(UpdaterRun, WithoutLogNothingIsWritten) {
  UpdaterWorld world;
  world.temp.write("stage/new.txt", "new");
  // The run starts in an empty folder outside the world, so a log written to a relative or default
  // name would show up there.
  testing_support::TempFolder workingFolder;
  auto before = snapshot(world.temp.path());

  RunResult run = world.runOstrival({"--portable", "--app", world.app.string(), "--stage", world.stage.string()}, 0.01,
                                    workingFolder.path());

  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(workingFolder.path()));
  // Only the updating mutex appears, in the runtime folder.
  auto after = snapshot(world.temp.path());
  // The erase checks and clears in one step: 1 proves that the lock file was there, and without it
  // the rest must equal the earlier snapshot.
  EXPECT_EQ(after.erase("run/Local_Rendalo.Updating.lock"), 1u);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace updater_testing
