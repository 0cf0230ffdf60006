// The updater's only report besides its exit code: one appended line per event,
// "YYYY-MM-DD hh:mm:ss message\r\n" in local time. Without a path nothing is written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ostrival {

// How the swap and the run report their steps; an empty function keeps them silent.
using LogFunction = std::function<void(const std::string&)>;

struct LocalTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The whole line as it goes into the file.
std::string formatLogLine(const LocalTime& time, std::string_view message);

class LogFile {
 public:
  explicit LogFile(std::string path) : path_(std::move(path)) {}

  // Opens the file for appending, writes the line in one call and closes it again, so
  // the launcher may read the log while the updater runs. Failures are ignored.
  void logLine(std::string_view message) const;

  LogFunction function() const {
    return [this](const std::string& message) { logLine(message); };
  }

 private:
  std::string path_;
};

// Platform side: the current local time, and one append of bytes to a file.
LocalTime currentLocalTime();
void appendToFile(const std::string& path, std::string_view bytes);

}  // namespace ostrival
