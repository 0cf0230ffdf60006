/*
 * Carries out one update job from start to exit code. runUpdater reads the arguments, tries to
 * hold the process they name, sets the ready event and hands over to portableUpdate or watchSetup.
 * portableUpdate waits until the old launcher is gone, swaps the files and starts the new version,
 * and moves the old files back if that version does not come up. watchSetup waits for the
 * installer and starts the launcher if none is running.
 */
#include "updater/updater_run.h"

#include <thread>

#include "updater/arguments.h"
#include "updater/files.h"
#include "updater/folder_processes.h"
#include "updater/launcher.h"
#include "updater/named_objects.h"
#include "updater/time_scale.h"

namespace ostrival {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kLauncherEndLimit(120000);
// The shorter limit applies once the held process has been seen to end; without a held process
// this wait is the only sign that the launcher is gone, so it gets longer.
constexpr milliseconds kInstanceGoneAfterEnd(30000);
constexpr milliseconds kInstanceGoneWithoutProcess(120000);
constexpr milliseconds kEndStartedLauncherWait(10000);
constexpr milliseconds kSetupOwnLaunchPause(8000);

void report(const RunSettings& settings, const std::string& message) {
  if (settings.log) settings.log(message);
}

// Nothing may be replaced: the staged version is dropped and 2 returned.
int leaveUntouched(const UpdatePaths& paths, const RunSettings& settings, const std::string& why) {
  report(settings, why);
  removeTree(paths.stage);
  return 2;
}

}  // namespace

ProcessId parseProcessId(const std::string& text) {
  ProcessId pid = 0;
  for (char c : text) {
    // Stops at the first character that is not a digit: "12ab" gives 12, while "" and "-5" give 0,
    // which Process::hold refuses.
    if (c < '0' || c > '9') break;
    pid = pid * 10 + (c - '0');
    // Checked after every digit, so a long run of digits cannot overflow the number.
    if (pid > 0xFFFFFFFFLL) return 0xFFFFFFFFLL;  // no process has such an id
  }
  return pid;
}

int portableUpdate(ProcessId pid, const UpdatePaths& paths, std::optional<Process>& launcher,
                   const RunSettings& settings) {
  if (launcher && !launcher->waitForEnd(scaled(kLauncherEndLimit)))
    return leaveUntouched(paths, settings, "Rendalo (pid " + std::to_string(pid) + ") did not end: nothing replaced");
  if (!waitForInstanceGone(settings.instanceName, launcher ? kInstanceGoneAfterEnd : kInstanceGoneWithoutProcess))
    return leaveUntouched(paths, settings, "Rendalo still runs: nothing replaced");

  endProgramFolderProcesses(paths.app, settings.log);
  std::string launcherExe = joinPath(paths.app, kLauncherExecutable);

  MovedEntries moved;
  bool rolledBack = true;
  if (!swapIn(paths, moved, settings.log, &rolledBack)) {
    // Also reached when the backup folder could not be made: nothing had moved and
    // madeBackupFolder is still false, so only the stage is removed.
    if (rolledBack) {
      removeTree(paths.stage);
      if (moved.backedUp.empty() && moved.madeBackupFolder) removeTree(paths.backup);
    } else {
      // The program folder is not what it was: everything needed to repair it stays.
      report(settings, "kept " + paths.backup + " and " + paths.stage + " for a manual repair");
    }
    // Tried even after an incomplete undo, and its result does not change the exit code.
    startLauncher(launcherExe, paths.app, settings.log);
    return 3;
  }

  std::optional<Process> started = startLauncher(launcherExe, paths.app, settings.log);
  if (started && waitForNewVersion(*started, settings.log)) {
    // Letting go does not end the launcher: Process::release only closes the descriptor or handle.
    started.reset();
    // The backup is kept until the new version is up, since rollBack would need it. Leftovers are
    // logged and the result stays 0.
    if (!removeTree(paths.backup)) report(settings, "some of the backup was left: " + paths.backup);
    removeTree(paths.stage);
    report(settings, "done");
    return 0;
  }

  // A version that started but did not come up is ended first, with a limited wait, so that it
  // does not keep its files busy while they are moved back.
  if (started) {
    started->terminate();
    started->waitForEnd(scaled(kEndStartedLauncherWait));
    started.reset();
  }
  endProgramFolderProcesses(paths.app, settings.log);
  if (rollBack(paths, moved, settings.log)) {
    removeTree(paths.stage);
    if (moved.madeBackupFolder) removeTree(paths.backup);
  } else {
    report(settings, "kept " + paths.backup + " and " + paths.stage + " for a manual repair");
  }
  startLauncher(launcherExe, paths.app, settings.log);
  return 4;
}

int watchSetup(std::optional<Process>& installer, const std::string& exe, const RunSettings& settings) {
  if (installer) {
    // A negative timeout waits without limit, since an installer may sit waiting for a person.
    installer->waitForEnd(milliseconds(-1));
    report(settings, "Setup ended (exit code " + exitCodeText(*installer) + ")");
  }
  // The installer usually starts the launcher itself; give it the time to.
  std::this_thread::sleep_for(scaled(kSetupOwnLaunchPause));
  // If the mutex is there, a launcher already runs and a second one is not started.
  if (!namedMutexPresent(settings.instanceName)) {
    report(settings, "no Rendalo runs after Setup: starting the installed one");
    startLauncher(exe, "", settings.log);
  }
  return 0;
}

int runUpdater(const std::vector<std::string>& args) {
  Arguments arguments = parseArguments(args);
  LogFile logFile(arguments.value("--log"));
  RunSettings settings;
  settings.instanceName = arguments.value("--instance");
  if (settings.instanceName.empty()) settings.instanceName = kDefaultInstanceMutex;
  settings.log = logFile.function();

  // Present for the whole run, so the launcher can tell that an update is under way.
  HeldMutex updating = createNamedMutex(kUpdatingMutex);

  ProcessId pid = parseProcessId(arguments.value("--pid"));
  int holdError = 0;
  std::optional<Process> held = Process::hold(pid, &holdError);
  // Not fatal: portableUpdate falls back on the longer instance wait, and watchSetup goes straight
  // to its pause.
  if (!held) report(settings, "cannot hold process " + std::to_string(pid) + " (" + std::to_string(holdError) + ")");

  // The launcher waits for this before it ends, so the process we hold is really it.
  std::string ready = arguments.value("--ready");
  // Set even when the hold failed, or the launcher would go on waiting for it.
  if (!ready.empty()) setNamedEvent(ready);

  UpdatePaths paths{arguments.value("--app"), arguments.value("--stage"), arguments.value("--backup")};
  // All three paths must be given before anything is touched: with an empty app folder, joinPath
  // on Linux would give "/name", an entry at the root of the file system.
  if (arguments.mode == Mode::portable && !paths.app.empty() && !paths.stage.empty() && !paths.backup.empty()) {
    report(settings, "portable update of " + paths.app);
    return portableUpdate(pid, paths, held, settings);
  }
  std::string start = arguments.value("--start");
  if (arguments.mode == Mode::watchSetup && !start.empty()) return watchSetup(held, start, settings);
  report(settings, "bad arguments");
  return 1;
}

}  // namespace ostrival
