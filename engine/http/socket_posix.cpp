// The socket layer on BSD sockets.
#include "engine/http/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace localsend {
namespace {

// Implements the socket operations as thin wrappers over the system calls, with addresses and
// ports in host order on the outside and network order inside. Failures come back as a false,
// invalid or failed result, with errno copied out where the function takes an errorNumber. A
// non-blocking connect runs through setBlocking, startConnect, waitWritable and then pendingError,
// since a finished wait does not say whether the connect succeeded. Apart from Socket results, the
// functions work on borrowed handles.
int fd(SocketHandle socket) { return static_cast<int>(socket); }

void setError(int* errorNumber, int value) {
  // Callers that do not need the number may pass nullptr.
  if (errorNumber) *errorNumber = value;
}

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  where.sin_port = htons(port);
  return where;
}

}  // namespace

void closeSocket(SocketHandle socket) {
  if (socket != kNoSocket) ::close(fd(socket));
}

Socket createTcpSocket(int* errorNumber) {
  // Setting close-on-exec at creation leaves no moment in which another thread's fork and exec
  // could pass the descriptor on.
  int made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (made < 0) {
    setError(errorNumber, errno);
    return Socket();
  }
  return Socket(made);
}

bool allowAddressReuse(SocketHandle socket, int* errorNumber) {
  int on = 1;
  // This has to happen before bindSocket, which is when the system checks the address.
  if (::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    setError(errorNumber, errno);
    return false;
  }
  return true;
}

bool bindSocket(SocketHandle socket, std::uint32_t address, std::uint16_t port, int* errorNumber) {
  sockaddr_in where = ipv4(address, port);
  if (::bind(fd(socket), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    setError(errorNumber, errno);
    return false;
  }
  return true;
}

bool listenSocket(SocketHandle socket, int* errorNumber) {
  if (::listen(fd(socket), SOMAXCONN) != 0) {
    setError(errorNumber, errno);
    return false;
  }
  return true;
}

std::uint16_t localPort(SocketHandle socket) {
  sockaddr_in where{};
  socklen_t size = sizeof where;
  if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&where), &size) != 0) return 0;
  return ntohs(where.sin_port);
}

AcceptResult acceptConnection(SocketHandle listener, Socket* connection, std::uint32_t* peerAddress, int* errorNumber) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // accept4 sets close-on-exec on the new descriptor in the same step; accept would need a
    // second call.
    int taken = ::accept4(fd(listener), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (taken >= 0) {
      *connection = Socket(taken);
      if (peerAddress) *peerAddress = ntohl(peer.sin_addr.s_addr);
      return AcceptResult::accepted;
    }
    int error = errno;
    // The number is stored even for an interruption that is then retried, so it has meaning only
    // when the result is not accepted.
    setError(errorNumber, error);
    switch (error) {
      case EINTR:
        continue;
      // A connection that was reset before it was taken, or a passing shortage of
      // descriptors or buffers: the listener itself is fine.
      case ECONNABORTED:
      case EPROTO:
      case ENOBUFS:
      case ENOMEM:
      case EMFILE:
      case ENFILE:
        return AcceptResult::retry;
      // On Linux a listener ended by shutdownSocket gives EINVAL and lands here, which stops the
      // accepting loop.
      default:
        return AcceptResult::ended;
    }
  }
}

bool setBlocking(SocketHandle socket, bool blocking) {
  int flags = ::fcntl(fd(socket), F_GETFL, 0);
  if (flags < 0) return false;
  // Only the one bit changes; the other status flags are written back as they were read.
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd(socket), F_SETFL, flags) == 0;
}

ConnectStart startConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port, int* errorNumber) {
  sockaddr_in where = ipv4(address, port);
  if (::connect(fd(socket), reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
    return ConnectStart::connected;
  }
  int error = errno;
  // After EINTR the connect continues in the background, and a second connect call would not
  // restart it. It is therefore waited for like a non-blocking one.
  if (error == EINPROGRESS || error == EINTR) return ConnectStart::pending;
  setError(errorNumber, error);
  return ConnectStart::failed;
}

namespace {

// An interrupted wait counts as timed out; the caller looks at its clock again.
WaitResult waitForEvent(SocketHandle socket, short event, int milliseconds, int* errorNumber) {
  pollfd watched{fd(socket), event, 0};
  int ready = ::poll(&watched, 1, milliseconds);
  if (ready < 0) {
    if (errno == EINTR) return WaitResult::timedOut;
    setError(errorNumber, errno);
    return WaitResult::failed;
  }
  // poll reports POLLERR and POLLHUP without being asked, so ready can also mean a failure. The
  // following receive or pendingError tells which.
  return ready == 0 ? WaitResult::timedOut : WaitResult::ready;
}

}  // namespace

WaitResult waitWritable(SocketHandle socket, int milliseconds, int* errorNumber) {
  return waitForEvent(socket, POLLOUT, milliseconds, errorNumber);
}

WaitResult waitReadable(SocketHandle socket, int milliseconds, int* errorNumber) {
  return waitForEvent(socket, POLLIN, milliseconds, errorNumber);
}

int pendingError(SocketHandle socket) {
  int error = 0;
  socklen_t size = sizeof error;
  // Reading SO_ERROR also clears it, so the caller must keep the value. If the query itself fails,
  // its errno is returned, and the result is still nonzero.
  if (::getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

bool setTimeouts(SocketHandle socket, int receiveMilliseconds, int sendMilliseconds) {
  auto asTime = [](int milliseconds) {
    timeval time{};
    time.tv_sec = milliseconds / 1000;
    // The remainder goes in as microseconds: 1500 ms becomes 1 s and 500000 us. A time of 0 means
    // no timeout to the system.
    time.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return time;
  };
  timeval receive = asTime(receiveMilliseconds);
  timeval send = asTime(sendMilliseconds);
  // Both options are tried even if the first one fails.
  bool receiveSet = ::setsockopt(fd(socket), SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) == 0;
  bool sendSet = ::setsockopt(fd(socket), SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) == 0;
  return receiveSet && sendSet;
}

bool setNoDelay(SocketHandle socket) {
  int on = 1;
  return ::setsockopt(fd(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool holdPartialSegments(SocketHandle socket, bool hold) {
  int on = hold ? 1 : 0;
  // Linux holds a partial segment for at most 200 ms, even if the cork stays in.
  return ::setsockopt(fd(socket), IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
}

bool bindToInterface(SocketHandle socket, std::int32_t interfaceIndex) {
#ifdef SO_BINDTOIFINDEX
  int index = interfaceIndex;
  // Index 0 removes an earlier binding.
  return ::setsockopt(fd(socket), SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index) == 0;
#else
  (void)socket;
  (void)interfaceIndex;
  return false;
#endif
}

std::int64_t receiveSome(SocketHandle socket, void* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::recv(fd(socket), buffer, capacity, 0);
    if (got >= 0) return got;
    // A receive timeout from setTimeouts shows as EAGAIN and so returns -1, the same as a broken
    // connection.
    if (errno != EINTR) return -1;
  }
}

std::int64_t sendSome(SocketHandle socket, const void* data, std::size_t length) {
  for (;;) {
    // MSG_NOSIGNAL turns the SIGPIPE of a vanished peer into an EPIPE error. The count may be less
    // than length, so callers must loop, as SocketStream::write does.
    ssize_t sent = ::send(fd(socket), data, length, MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno != EINTR) return -1;
  }
}

void shutdownSocket(SocketHandle socket) {
  // The descriptor stays open, so its number cannot be reused while another thread is still inside
  // a call on it. Closing remains the owner's task.
  if (socket != kNoSocket) ::shutdown(fd(socket), SHUT_RDWR);
}

void shutdownSending(SocketHandle socket) {
  if (socket != kNoSocket) ::shutdown(fd(socket), SHUT_WR);
}

}  // namespace localsend
