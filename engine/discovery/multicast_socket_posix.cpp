// The multicast sockets on BSD sockets.
#include "engine/discovery/multicast_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace localsend {
namespace {

int fd(SocketHandle socket) { return static_cast<int>(socket); }

void setError(int* errorNumber, int value) {
  if (errorNumber) *errorNumber = value;
}

// The kernel receives exactly sizeof value bytes, so the type of the argument matters: pass an
// int, timeval or ip_mreq as the option expects.
template <typename Value>
bool setOption(SocketHandle socket, int level, int name, const Value& value) {
  return ::setsockopt(fd(socket), level, name, &value, sizeof value) == 0;
}

in_addr ipv4(std::uint32_t address) {
  in_addr value{};
  value.s_addr = htonl(address);
  return value;
}

}  // namespace

Socket createMulticastSocket(int* errorNumber) {
  int made = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (made < 0) {
    setError(errorNumber, errno);
    return Socket();
  }
  Socket socket(made);
  const int on = 1;
  const int off = 0;
  // Has to be set before the bind, or a second socket could not take the same port.
  setOption(socket.handle(), SOL_SOCKET, SO_REUSEADDR, on);
  // Without this Linux hands every socket on the port the group's datagrams from
  // every interface, and each network's listener would hear the others' networks.
  setOption(socket.handle(), IPPROTO_IP, IP_MULTICAST_ALL, off);
  return socket;
}

bool bindMulticastPort(SocketHandle socket, int* errorNumber) {
  // The wildcard address matters: on Linux a socket bound to the network's own address would not
  // be given datagrams sent to the group.
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_ANY);
  where.sin_port = htons(kDefaultPort);
  if (::bind(fd(socket), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    setError(errorNumber, errno);
    return false;
  }
  return true;
}

void bindForSending(SocketHandle socket, std::uint32_t localAddress) {
  // The port stays zero, which lets the system pick a free one.
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr = ipv4(localAddress);
  ::bind(fd(socket), reinterpret_cast<sockaddr*>(&where), sizeof where);
}

bool joinMulticastGroup(SocketHandle socket, std::uint32_t localAddress, int* errorNumber) {
  ip_mreq membership{};
  membership.imr_multiaddr = ipv4(kMulticastGroup);
  // The local address selects the interface that joins; left at zero, the system would choose one
  // by its routes.
  membership.imr_interface = ipv4(localAddress);
  if (!setOption(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, membership)) {
    setError(errorNumber, errno);
    return false;
  }
  return true;
}

void setMulticastSending(SocketHandle socket, std::uint32_t localAddress) {
  // Without this the routing table would pick the outgoing interface, and the sockets of several
  // networks could all send through the same one.
  setOption(socket, IPPROTO_IP, IP_MULTICAST_IF, ipv4(localAddress));
  const unsigned char oneHop = 1;
  const unsigned char loop = 1;
  setOption(socket, IPPROTO_IP, IP_MULTICAST_TTL, oneHop);
  setOption(socket, IPPROTO_IP, IP_MULTICAST_LOOP, loop);
  timeval timeout{};
  // Split because tv_usec must stay below one million: 500 ms becomes 0 s and 500000 µs.
  timeout.tv_sec = kMulticastReceiveTimeoutMs / 1000;
  timeout.tv_usec = (kMulticastReceiveTimeoutMs % 1000) * 1000;
  setOption(socket, SOL_SOCKET, SO_RCVTIMEO, timeout);
}

bool sendToGroup(SocketHandle socket, std::string_view datagram) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr = ipv4(kMulticastGroup);
  where.sin_port = htons(kDefaultPort);
  return ::sendto(fd(socket), datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&where),
                  sizeof where) == static_cast<ssize_t>(datagram.size());
}

// Writes length and source only when it returns received; otherwise both keep their old values.
DatagramResult receiveDatagram(SocketHandle socket, char* buffer, std::size_t capacity, std::size_t* length,
                               std::uint32_t* source) {
  sockaddr_in from{};
  socklen_t size = sizeof from;
  // MSG_TRUNC makes the call return the datagram's full length: 3000 bytes sent to a 2048-byte
  // buffer give 3000, which the check below drops. Without it the result would be 2048 and look
  // complete.
  ssize_t got = ::recvfrom(fd(socket), buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &size);
  if (got < 0) {
    // An expired receive timeout arrives here as EAGAIN or EWOULDBLOCK.
    int error = errno;
    bool quiet = error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNRESET || error == EMSGSIZE;
    return quiet ? DatagramResult::quiet : DatagramResult::failed;
  }
  // A datagram longer than the buffer is dropped, as a cut one cannot be JSON anyway.
  if (got == 0 || static_cast<std::size_t>(got) > capacity) return DatagramResult::quiet;
  *length = static_cast<std::size_t>(got);
  *source = ntohl(from.sin_addr.s_addr);
  return DatagramResult::received;
}

// On Linux this wakes the reader even though shutdown reports ENOTCONN for an unconnected socket,
// so the result is ignored. The woken recvfrom returns 0, which receiveDatagram reports as quiet,
// and so do later calls at once. The receiving loop therefore needs its own sign to end, set
// before this call, or it would spin.
void wakeReceiver(SocketHandle socket) { ::shutdown(fd(socket), SHUT_RDWR); }

}  // namespace localsend
