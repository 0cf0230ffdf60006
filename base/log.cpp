/*
 * Each level goes through writeLine, which builds nothing while the shared flag is off; logStopped
 * turns a step and a reason into a warning.
 */
#include "base/log.h"

#include <atomic>
#include <string>

#include "base/standard_streams.h"

namespace base {
namespace {

// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> linesShown{true};

void writeLine(std::string_view level, std::string_view message) {
  if (!linesShown.load(std::memory_order_relaxed)) return;
  std::string line;
  line.reserve(16 + level.size() + message.size());
  line += "localsend ";
  line += level;
  line += ": ";
  line += message;
  line += '\n';
  writeStandardError(line);
}

}  // namespace

void showLogLines(bool shown) { linesShown.store(shown, std::memory_order_relaxed); }

void logInfo(std::string_view message) { writeLine("info", message); }

void logWarning(std::string_view message) { writeLine("warning", message); }

void logStopped(std::string_view step, const char* why) noexcept {
  // Building the string can throw for lack of memory, so the line is dropped here rather than
  // ending the process through noexcept.
  try {
    std::string message(step);
    message += " stopped: ";
    message += why ? why : "an unknown error";
    writeLine("warning", message);
  } catch (...) {
  }
}

}  // namespace base
