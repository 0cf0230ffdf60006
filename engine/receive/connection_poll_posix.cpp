/*
 * Polls one socket with a zero timeout; a failed call returns -1 and so counts as not readable.
 */
#include <poll.h>

#include "engine/receive/connection_poll.h"

namespace localsend {

bool connectionReadable(SocketHandle socket) {
  pollfd entry{};
  entry.fd = static_cast<int>(socket);
  entry.events = POLLIN;
  int ready = ::poll(&entry, 1, 0);
  return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace localsend
