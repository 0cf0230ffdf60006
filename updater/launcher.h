// What the updater knows of the launcher Rendalo: its fixed names, how it is started,
// and how its instance mutex and its coming up are watched.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "updater/log_file.h"
#include "updater/processes.h"

namespace ostrival {

inline constexpr char kDefaultInstanceMutex[] = "Local\\Rendalo.Instance";
inline constexpr char kUpdatingMutex[] = "Local\\Rendalo.Updating";
// "Rendalo.exe" on Windows, "Rendalo" on Linux (system_names_*.cpp).
extern const char kLauncherExecutable[];
inline constexpr char kMessageWindowClass[] = "Rendalo.MessageWindow";
inline constexpr char kBackgroundArgument[] = "--background";

// Starts exe with "--background" in folder ("" = no working folder) and logs
// "started EXE (pid N)" or "cannot start EXE (ERROR)".
std::optional<Process> startLauncher(const std::string& exe, const std::string& folder, const LogFunction& log);

// Waits up to 180 s for the started launcher to show its message window. Its end
// ends the wait at once with "the new version ended at once (exit code N)".
bool waitForNewVersion(Process& process, const LogFunction& log);

// Tries every 250 ms whether the instance mutex is gone; true once it is, false when
// it is still present after limit.
bool waitForInstanceGone(const std::string& instanceName, std::chrono::milliseconds limit);

// "N" for a known exit code, "unknown" for a process that is not our child.
std::string exitCodeText(const Process& process);

}  // namespace ostrival
