/*
 * Passes bytes straight between the callers and descriptors 0, 1 and 2 with no buffer in between,
 * starting a read or an output write again when a signal interrupts it.
 */
#include <cerrno>
#include <unistd.h>

#include "base/standard_streams.h"

namespace base {

std::size_t readStandardInput(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    // Fewer bytes than size is normal on a pipe, so only 0 ends the input.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

void writeStandardError(std::string_view bytes) {
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

}  // namespace base
