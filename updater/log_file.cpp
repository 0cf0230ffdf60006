/*
 * Builds each log line in memory first, so that appendToFile receives it whole, line end included.
 */
#include "updater/log_file.h"

#include <cstdio>

namespace ostrival {

std::string formatLogLine(const LocalTime& time, std::string_view message) {
  // An ordinary date and time take 20 characters; snprintf cuts anything beyond 63.
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u ", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  std::string line(prefix);
  line.append(message);
  line.append("\r\n");
  return line;
}

void LogFile::logLine(std::string_view message) const {
  if (path_.empty()) return;
  appendToFile(path_, formatLogLine(currentLocalTime(), message));
}

}  // namespace ostrival
