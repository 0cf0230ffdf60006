// A select with a zero time-out: readable (bytes or the end) or an error on the socket.
#include <winsock2.h>

#include "engine/receive/connection_poll.h"

namespace localsend {

bool connectionReadable(SocketHandle socket) {
  const SOCKET native = static_cast<SOCKET>(socket);
  fd_set readable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&failed);
  FD_SET(native, &readable);
  FD_SET(native, &failed);
  timeval noWait{};
  int ready = ::select(0, &readable, nullptr, &failed, &noWait);
  // A socket that is no longer one counts as readable, as a hung-up one does.
  return ready > 0 || (ready == SOCKET_ERROR && ::WSAGetLastError() == WSAENOTSOCK);
}

}  // namespace localsend
