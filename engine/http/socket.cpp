// What the socket layer composes from its own calls, the same on every system.
#include "engine/http/socket.h"

namespace localsend {

Socket listenTcp(std::uint32_t address, std::uint16_t port, int* errorNumber) {
  Socket socket = createTcpSocket(errorNumber);
  if (!socket.valid() || !allowAddressReuse(socket.handle(), errorNumber) ||
      !bindSocket(socket.handle(), address, port, errorNumber) ||
      !listenSocket(socket.handle(), errorNumber)) {
    return Socket();
  }
  return socket;
}

}  // namespace localsend
