// The multicast sockets on Winsock 2.2. Error numbers are Winsock's (WSAGetLastError).
// A socket bound to the port hears the group only on the networks it joined.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "engine/discovery/multicast_socket.h"
#include "engine/http/winsock_win.h"

namespace localsend {
namespace {

// Callers that do not need the number pass null, so each failure path can report without a check
// of its own.
void setError(int* errorNumber, int value) {
  if (errorNumber) *errorNumber = value;
}

// The length handed to Winsock is the size of Value, so the argument must have exactly the type
// the option expects (BOOL, DWORD, in_addr, ip_mreq). On false the reason is still in
// WSAGetLastError.
template <typename Value>
bool setOption(SocketHandle socket, int level, int name, const Value& value) {
  return ::setsockopt(nativeSocket(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// Takes host order and stores network order: 0xC0A80105 becomes the bytes 192, 168, 1, 5.
in_addr ipv4(std::uint32_t address) {
  in_addr value{};
  value.s_addr = htonl(address);
  return value;
}

sockaddr_in endpoint(std::uint32_t address, std::uint16_t port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr = ipv4(address);
  where.sin_port = htons(port);
  return where;
}

}  // namespace

// On failure the returned Socket is empty and errorNumber holds the reason. Winsock has to be
// started first, since no socket call works before that.
Socket createMulticastSocket(int* errorNumber) {
  if (int failed = startWinsock(); failed != 0) {
    setError(errorNumber, failed);
    return Socket();
  }
  // Without the no-inherit flag a child process could keep the handle, and with it the port, open
  // after this program closed it.
  SOCKET made =
      ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) {
    setError(errorNumber, ::WSAGetLastError());
    return Socket();
  }
  Socket socket(static_cast<SocketHandle>(made));
  // This has to come before bind to have an effect: it lets several sockets share the port. The
  // result is not checked; if the port is then refused, bindMulticastPort reports it.
  const BOOL on = TRUE;
  setOption(socket.handle(), SOL_SOCKET, SO_REUSEADDR, on);
  return socket;
}

// Binds to every local address, because the choice of networks is made afterwards by
// joinMulticastGroup, one call for each.
bool bindMulticastPort(SocketHandle socket, int* errorNumber) {
  sockaddr_in where = endpoint(INADDR_ANY, kDefaultPort);
  if (::bind(nativeSocket(socket), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    setError(errorNumber, ::WSAGetLastError());
    return false;
  }
  return true;
}

// Port 0 lets the system pick a free port. The result is ignored because a UDP socket that is not
// bound yet gets bound by its first sendto.
void bindForSending(SocketHandle socket, std::uint32_t localAddress) {
  sockaddr_in where = endpoint(localAddress, 0);
  ::bind(nativeSocket(socket), reinterpret_cast<sockaddr*>(&where), sizeof where);
}

// The interface is named by its own IPv4 address, so the socket joins on that one network only.
bool joinMulticastGroup(SocketHandle socket, std::uint32_t localAddress, int* errorNumber) {
  ip_mreq membership{};
  membership.imr_multiaddr = ipv4(kMulticastGroup);
  membership.imr_interface = ipv4(localAddress);
  if (!setOption(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, membership)) {
    setError(errorNumber, ::WSAGetLastError());
    return false;
  }
  return true;
}

// Picks the network that group datagrams leave by. Each option is set on its own and its result
// ignored, so one refused option does not keep the others from being set.
void setMulticastSending(SocketHandle socket, std::uint32_t localAddress) {
  setOption(socket, IPPROTO_IP, IP_MULTICAST_IF, ipv4(localAddress));
  // A hop count of 1 keeps the datagrams on the local network, as routers do not pass them on.
  const DWORD oneHop = 1;
  const DWORD loop = 1;
  setOption(socket, IPPROTO_IP, IP_MULTICAST_TTL, oneHop);
  setOption(socket, IPPROTO_IP, IP_MULTICAST_LOOP, loop);
  // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval. When it runs out,
  // receiveDatagram gets WSAETIMEDOUT and answers quiet.
  const DWORD timeout = kMulticastReceiveTimeoutMs;
  setOption(socket, SOL_SOCKET, SO_RCVTIMEO, timeout);
}

bool sendToGroup(SocketHandle socket, std::string_view datagram) {
  // sendto counts in int, so a larger size is refused before the casts below could change it.
  if (datagram.size() > static_cast<std::size_t>(INT_MAX)) return false;
  sockaddr_in where = endpoint(kMulticastGroup, kDefaultPort);
  return ::sendto(nativeSocket(socket), datagram.data(), static_cast<int>(datagram.size()), 0,
                  reinterpret_cast<sockaddr*>(&where), sizeof where) == static_cast<int>(datagram.size());
}

// Writes length and source only when it returns received; after quiet or failed they keep their
// old values.
DatagramResult receiveDatagram(SocketHandle socket, char* buffer, std::size_t capacity, std::size_t* length,
                               std::uint32_t* source) {
  sockaddr_in from{};
  int size = sizeof from;
  // recvfrom counts in int, so a larger capacity is capped rather than turned negative by the
  // cast.
  const int room = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
  int got = ::recvfrom(nativeSocket(socket), buffer, room, 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (got == SOCKET_ERROR) {
    int error = ::WSAGetLastError();
    // A datagram longer than the buffer (WSAEMSGSIZE) is dropped, as a cut one cannot
    // be JSON anyway; a reset comes from an ICMP answer to an earlier send.
    bool quiet = error == WSAETIMEDOUT || error == WSAECONNRESET || error == WSAEMSGSIZE || error == WSAEINTR;
    return quiet ? DatagramResult::quiet : DatagramResult::failed;
  }
  // UDP allows a datagram of 0 bytes; it carries nothing to read and counts as quiet, not as a
  // failure.
  if (got <= 0) return DatagramResult::quiet;
  *length = static_cast<std::size_t>(got);
  *source = ntohl(from.sin_addr.s_addr);
  return DatagramResult::received;
}

// Shuts the socket down and cancels its pending calls, which ends a blocked receive.
void wakeReceiver(SocketHandle socket) { shutdownSocket(socket); }

}  // namespace localsend
