// Not yet on Windows: no multicast socket is made (WSAEOPNOTSUPP); the discovery neither announces nor listens.
#include <winsock2.h>

#include "engine/discovery/multicast_socket.h"

namespace localsend {

Socket createMulticastSocket(int* errorNumber) {
  if (errorNumber) *errorNumber = WSAEOPNOTSUPP;
  return Socket();
}

bool bindMulticastPort(SocketHandle, int* errorNumber) {
  if (errorNumber) *errorNumber = WSAEOPNOTSUPP;
  return false;
}

void bindForSending(SocketHandle, std::uint32_t) {}

bool joinMulticastGroup(SocketHandle, std::uint32_t, int* errorNumber) {
  if (errorNumber) *errorNumber = WSAEOPNOTSUPP;
  return false;
}

void setMulticastSending(SocketHandle, std::uint32_t) {}

bool sendToGroup(SocketHandle, std::string_view) { return false; }

DatagramResult receiveDatagram(SocketHandle, char*, std::size_t, std::size_t*, std::uint32_t*) {
  return DatagramResult::Failed;
}

void wakeReceiver(SocketHandle) {}

}  // namespace localsend
