/*
 * Supplies the log's clock and its append through system calls; neither function tells its caller
 * of a failure.
 */
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "updater/log_file.h"

namespace ostrival {

LocalTime currentLocalTime() {
  time_t now = time(nullptr);
  struct tm parts {};
  LocalTime local;
  // When the conversion fails all six fields stay zero, and the message is still logged.
  if (localtime_r(&now, &parts) == nullptr) return local;
  // tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
  local.year = static_cast<unsigned>(parts.tm_year + 1900);
  local.month = static_cast<unsigned>(parts.tm_mon + 1);
  local.day = static_cast<unsigned>(parts.tm_mday);
  local.hour = static_cast<unsigned>(parts.tm_hour);
  local.minute = static_cast<unsigned>(parts.tm_min);
  local.second = static_cast<unsigned>(parts.tm_sec);
  return local;
}

void appendToFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write with O_APPEND keeps lines whole even when two writers share the file.
  ssize_t written = write(fd, bytes.data(), bytes.size());
  (void)written;
  close(fd);
}

}  // namespace ostrival
