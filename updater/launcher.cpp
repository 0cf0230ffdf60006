/*
 * Starts the launcher and then polls for its message window to appear or for an instance mutex to
 * vanish. startLauncher returns the held Process that waitForNewVersion needs, both for the id
 * that picks the window and to notice an early end. Both waits look first and check the deadline
 * afterwards, so even a zero limit gets one look.
 */
#include "updater/launcher.h"

#include <algorithm>
#include <thread>

#include "updater/named_objects.h"
#include "updater/time_scale.h"

namespace ostrival {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kPollInterval(250);
constexpr milliseconds kComingUpLimit(180000);

// Never below zero: waitForEnd takes a negative timeout as no limit, so a deadline passed since
// the last check would leave it waiting for good.
milliseconds leftUntil(steady_clock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()));
}

}  // namespace

std::optional<Process> startLauncher(const std::string& exe, const std::string& folder, const LogFunction& log) {
  int error = 0;
  std::optional<Process> started = startProcess(exe, {kBackgroundArgument}, folder, &error);
  if (!started) {
    if (log) log("cannot start " + exe + " (" + std::to_string(error) + ")");
    return std::nullopt;
  }
  if (log) log("started " + exe + " (pid " + std::to_string(started->id()) + ")");
  return started;
}

bool waitForNewVersion(Process& process, const LogFunction& log) {
  auto deadline = steady_clock::now() + scaled(kComingUpLimit);
  for (;;) {
    if (process.hasEnded()) {
      if (log) log("the new version ended at once (exit code " + exitCodeText(process) + ")");
      return false;
    }
    if (messageWindowShown(kMessageWindowClass, process.id())) return true;
    if (steady_clock::now() >= deadline) break;
    // Waiting on the process itself: its end cuts the pause short.
    process.waitForEnd(std::min(scaled(kPollInterval), leftUntil(deadline)));
  }
  if (log) log("the new version did not come up in time");
  return false;
}

bool waitForInstanceGone(const std::string& instanceName, milliseconds limit) {
  auto deadline = steady_clock::now() + scaled(limit);
  for (;;) {
    if (!namedMutexPresent(instanceName)) return true;
    if (steady_clock::now() >= deadline) return false;
    // The last pause shrinks to the time left, so one more probe falls at the deadline: an
    // unscaled 600 ms limit probes near 0, 250, 500 and 600.
    std::this_thread::sleep_for(std::min(scaled(kPollInterval), leftUntil(deadline)));
  }
}

std::string exitCodeText(const Process& process) {
  std::optional<int> code = process.exitCode();
  return code ? std::to_string(*code) : std::string("unknown");
}

}  // namespace ostrival
