#include "updater/folder_processes.h"

#include <optional>
#include <vector>

#include "updater/processes.h"
#include "updater/time_scale.h"

namespace ostrival {
namespace {

constexpr std::chrono::milliseconds kGraceToEnd(10000);
constexpr std::chrono::milliseconds kWaitAfterEnding(5000);

// The processes running from folder, ordered by id. /proc names images with links
// resolved, so the folder counts both as given and resolved.
std::vector<Process> processesInside(const std::string& folder) {
  std::optional<std::string> resolved = resolvedFolder(folder);
  std::vector<Process> inside;
  ProcessId self = currentProcessId();
  for (ProcessId pid : listProcessIds()) {
    if (pid == self) continue;
    // Held before its image is read, so the id cannot change hands in between.
    auto process = Process::hold(pid, nullptr);
    if (!process) continue;
    std::optional<std::string> image = processImagePath(pid);
    if (!image) continue;
    if (isInsideFolder(*image, folder) || (resolved && isInsideFolder(*image, *resolved)))
      inside.push_back(std::move(*process));
  }
  return inside;
}

}  // namespace

void endProgramFolderProcesses(const std::string& folder, const LogFunction& log) {
  for (int pass = 1; pass <= 2; ++pass) {
    std::vector<Process> inside = processesInside(folder);
    if (inside.empty()) return;
    for (Process& process : inside) {
      if (pass == 1 && process.waitForEnd(scaled(kGraceToEnd))) continue;
      if (log) log("ending process " + std::to_string(process.id()) + " from the program folder");
      process.terminate();
      process.waitForEnd(scaled(kWaitAfterEnding));
    }
  }
}

}  // namespace ostrival
