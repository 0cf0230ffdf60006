#include "engine/receive/listen_ports.h"

#include "engine/http/socket.h"

namespace localsend {

bool portFree(std::uint16_t port) {
  int errorNumber = 0;
  Socket probe = createTcpSocket(&errorNumber);
  // As the listeners bind: connections in TIME_WAIT do not take the port, a listener does.
  if (!probe.valid() || !allowAddressReuse(probe.handle(), &errorNumber)) return false;
  return bindSocket(probe.handle(), 0, port, &errorNumber);
}

}  // namespace localsend
