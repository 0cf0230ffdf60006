// The engine's short log: one line per event on standard error,
// "localsend <level>: <message>", written with one call and no lock.
// guardedStep runs a named step so that an exception never escapes a thread body
// or a queued job: it is logged as "<name> stopped: <why>" and the caller goes on.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace base {

// Whether log lines are written at all (they are until told otherwise). A program
// whose standard error is a person's, such as ferrolan-cli without --verbose, drops
// them and says what matters in its own lines.
void showLogLines(bool shown);

void logInfo(std::string_view message);
void logWarning(std::string_view message);
// why == nullptr gives "an unknown error". Never throws.
void logStopped(std::string_view step, const char* why) noexcept;

// Gives true when the step ended without an exception.
template <typename Step>
bool guardedStep(std::string_view name, Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const std::exception& error) {
    logStopped(name, error.what());
  } catch (...) {
    logStopped(name, nullptr);
  }
  return false;
}

}  // namespace base
