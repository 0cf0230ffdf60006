// The socket layer on Winsock 2.2. Error numbers are Winsock's (WSAGetLastError).
// Listeners hold their port exclusively (SO_EXCLUSIVEADDRUSE), so no other program can
// bind it beside them. Sockets are never inherited by child processes. A socket shut
// down with shutdownSocket also has its pending calls cancelled (CancelIoEx), which
// wakes a receive, send or accept blocked on another thread.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "engine/http/socket.h"
#include "engine/http/winsock_win.h"

namespace localsend {
namespace {

// Implements the same socket operations on Winsock, converting between the portable SocketHandle
// and the native SOCKET at each call. createTcpSocket starts the library through startWinsock
// before it makes a socket, so the functions that take a handle rely on that having happened.
// Waiting is done with select through waitFor, and a pending connect still needs pendingError
// after waitWritable to learn its outcome. Where Winsock differs from POSIX, in timeouts,
// exclusive ports or held segments, the difference is absorbed here and callers see the same
// signatures.
void setError(int* errorNumber, int value) {
  if (errorNumber) *errorNumber = value;
}

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  // The braces zero the whole structure, including the padding that the three assignments leave
  // alone. Address and port come in host order.
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(address);
  where.sin_port = htons(port);
  return where;
}

// Winsock counts bytes in int.
int callLength(std::size_t length) { return static_cast<int>(std::min<std::size_t>(length, INT_MAX)); }

// The size of Value is passed as the option's length, so the argument must have the exact type
// Winsock expects for that option, such as BOOL for a switch or DWORD for a timeout.
template <typename Value>
bool setOption(SocketHandle socket, int level, int name, const Value& value) {
  return ::setsockopt(nativeSocket(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// select() for one socket: readable or writable (a failed connect shows as an
// exception); 1 when ready, 0 on time-out, -1 on error.
int waitFor(SocketHandle socket, bool writable, int milliseconds) {
  // A Windows fd_set is a list of sockets and not a bitmap, so a handle of any numeric value fits.
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(nativeSocket(socket), &ready);
  FD_SET(nativeSocket(socket), &failed);
  timeval wait{};
  wait.tv_sec = milliseconds / 1000;
  // The part below a second goes in as microseconds: 5250 ms becomes 5 s and 250000 us.
  wait.tv_usec = (milliseconds % 1000) * 1000;
  // Winsock ignores the first argument. The exception set is watched in both directions, because a
  // failed connect is reported there and not as writable.
  int count = ::select(0, writable ? nullptr : &ready, writable ? &ready : nullptr, &failed, &wait);
  // select counts entries over all sets, so one socket may count twice; the result is reduced to
  // 1.
  return count == SOCKET_ERROR ? -1 : (count > 0 ? 1 : 0);
}

}  // namespace

int startWinsock() {
  // The static initializer runs once, even when several threads arrive first together. Its result
  // is kept, so a failed start is returned to every later caller without another attempt.
  static const int result = [] {
    WSADATA data{};
    int failed = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (failed != 0) return failed;
    // WSAStartup can succeed with a lower version than the one asked for, so the version it chose
    // has to be checked as well.
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) return WSAVERNOTSUPPORTED;
    return 0;
  }();
  return result;
}

void closeSocket(SocketHandle socket) {
  if (socket != kNoSocket) ::closesocket(nativeSocket(socket));
}

Socket createTcpSocket(int* errorNumber) {
  if (int failed = startWinsock(); failed != 0) {
    setError(errorNumber, failed);
    return Socket();
  }
  // The overlapped flag is needed for the receive and send timeouts to work on a socket made with
  // WSASocketW. The other flag keeps child processes from inheriting the handle from its creation
  // on.
  SOCKET made =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) {
    setError(errorNumber, ::WSAGetLastError());
    return Socket();
  }
  return Socket(static_cast<SocketHandle>(made));
}

bool allowAddressReuse(SocketHandle socket, int* errorNumber) {
  // Despite the function's name this asks for exclusive use. SO_REUSEADDR on Windows would let
  // another socket bind the same port beside this one. It must be set before bindSocket.
  const BOOL on = TRUE;
  if (!setOption(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, on)) {
    setError(errorNumber, ::WSAGetLastError());
    return false;
  }
  return true;
}

bool bindSocket(SocketHandle socket, std::uint32_t address, std::uint16_t port, int* errorNumber) {
  sockaddr_in where = ipv4(address, port);
  if (::bind(nativeSocket(socket), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    setError(errorNumber, ::WSAGetLastError());
    return false;
  }
  return true;
}

bool listenSocket(SocketHandle socket, int* errorNumber) {
  if (::listen(nativeSocket(socket), SOMAXCONN) != 0) {
    setError(errorNumber, ::WSAGetLastError());
    return false;
  }
  return true;
}

std::uint16_t localPort(SocketHandle socket) {
  sockaddr_in where{};
  int size = sizeof where;
  // A socket that is not bound yet makes this call fail, which gives port 0.
  if (::getsockname(nativeSocket(socket), reinterpret_cast<sockaddr*>(&where), &size) != 0) return 0;
  return ntohs(where.sin_port);
}

AcceptResult acceptConnection(SocketHandle listener, Socket* connection, std::uint32_t* peerAddress, int* errorNumber) {
  for (;;) {
    sockaddr_in peer{};
    int size = sizeof peer;
    SOCKET taken = ::accept(nativeSocket(listener), reinterpret_cast<sockaddr*>(&peer), &size);
    // accept takes no flags, so inheritance is switched off on the new handle in a separate call.
    if (taken != INVALID_SOCKET) {
      ::SetHandleInformation(reinterpret_cast<HANDLE>(taken), HANDLE_FLAG_INHERIT, 0);
      *connection = Socket(static_cast<SocketHandle>(taken));
      if (peerAddress) *peerAddress = ntohl(peer.sin_addr.s_addr);
      return AcceptResult::accepted;
    }
    int error = ::WSAGetLastError();
    // An interruption that is retried also leaves its number here; read it only when the result is
    // not accepted.
    setError(errorNumber, error);
    switch (error) {
      case WSAEINTR:
        continue;
      // A connection that was reset before it was taken, or a passing shortage of
      // sockets or buffers: the listener itself is fine.
      case WSAECONNRESET:
      case WSAENOBUFS:
      case WSAEMFILE:
        return AcceptResult::retry;
      // Errors not listed above are taken as the end of the listener, so the caller stops instead
      // of retrying forever.
      default:
        return AcceptResult::ended;
    }
  }
}

bool setBlocking(SocketHandle socket, bool blocking) {
  // FIONBIO has the opposite sense to the parameter: 1 switches to non-blocking.
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(nativeSocket(socket), FIONBIO, &nonBlocking) == 0;
}

ConnectStart startConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port, int* errorNumber) {
  sockaddr_in where = ipv4(address, port);
  if (::connect(nativeSocket(socket), reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
    return ConnectStart::connected;
  }
  int error = ::WSAGetLastError();
  // A non-blocking connect that has begun reports WSAEWOULDBLOCK here, where POSIX gives
  // EINPROGRESS.
  if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR) return ConnectStart::pending;
  setError(errorNumber, error);
  return ConnectStart::failed;
}

WaitResult waitWritable(SocketHandle socket, int milliseconds, int* errorNumber) {
  // select, not WSAPoll: older WSAPoll never reports a connect that failed.
  int ready = waitFor(socket, true, milliseconds);
  if (ready < 0) {
    setError(errorNumber, ::WSAGetLastError());
    return WaitResult::failed;
  }
  // A failed connect counts as ready too, through the exception set, so success is known only
  // after pendingError gives 0.
  return ready == 0 ? WaitResult::timedOut : WaitResult::ready;
}

WaitResult waitReadable(SocketHandle socket, int milliseconds, int* errorNumber) {
  // The peer's orderly end also makes a socket readable; the receive that follows then returns 0.
  int ready = waitFor(socket, false, milliseconds);
  if (ready < 0) {
    setError(errorNumber, ::WSAGetLastError());
    return WaitResult::failed;
  }
  return ready == 0 ? WaitResult::timedOut : WaitResult::ready;
}

int pendingError(SocketHandle socket) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(nativeSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
    return ::WSAGetLastError();
  // A failed query returns its own error above, so 0 means that the query worked and found nothing
  // pending.
  return error;
}

bool setTimeouts(SocketHandle socket, int receiveMilliseconds, int sendMilliseconds) {
  // Winsock takes these timeouts as plain milliseconds in a DWORD, not as a timeval. A value of 0
  // means no timeout.
  const DWORD receive = static_cast<DWORD>(receiveMilliseconds);
  const DWORD send = static_cast<DWORD>(sendMilliseconds);
  bool receiveSet = setOption(socket, SOL_SOCKET, SO_RCVTIMEO, receive);
  bool sendSet = setOption(socket, SOL_SOCKET, SO_SNDTIMEO, send);
  return receiveSet && sendSet;
}

bool setNoDelay(SocketHandle socket) {
  const BOOL on = TRUE;
  // Small writes then leave at once instead of waiting for earlier data to be acknowledged.
  return setOption(socket, IPPROTO_TCP, TCP_NODELAY, on);
}

// Winsock has no way to hold back partial segments; the writer's records leave as
// they come.
bool holdPartialSegments(SocketHandle, bool) { return false; }

bool bindToInterface(SocketHandle socket, std::int32_t interfaceIndex) {
  // IP_UNICAST_IF takes the index in network byte order.
  const DWORD index = htonl(static_cast<DWORD>(interfaceIndex));
  // On a little-endian machine index 5 is passed as 0x05000000. The option steers outgoing unicast
  // traffic only.
  return setOption(socket, IPPROTO_IP, IP_UNICAST_IF, index);
}

std::int64_t receiveSome(SocketHandle socket, void* buffer, std::size_t capacity) {
  for (;;) {
    // A capacity above INT_MAX is cut to INT_MAX, so one call may fill less than the buffer even
    // when more bytes are waiting.
    int got = ::recv(nativeSocket(socket), static_cast<char*>(buffer), callLength(capacity), 0);
    if (got != SOCKET_ERROR) return got;
    // A timeout set with setTimeouts arrives as WSAETIMEDOUT and returns -1, like any other
    // failure.
    if (::WSAGetLastError() != WSAEINTR) return -1;
  }
}

std::int64_t sendSome(SocketHandle socket, const void* data, std::size_t length) {
  for (;;) {
    // No flag is needed against signals, since Windows raises none for a vanished peer. A short
    // count is possible, so the caller must send the rest.
    int sent = ::send(nativeSocket(socket), static_cast<const char*>(data), callLength(length), 0);
    if (sent != SOCKET_ERROR) return sent;
    if (::WSAGetLastError() != WSAEINTR) return -1;
  }
}

void shutdownSocket(SocketHandle socket) {
  // The shutdown below comes before the cancel on purpose: a receive or send started between the
  // two then fails at once instead of blocking after the cancel has passed. The handle itself
  // stays open for its owner to close.
  if (socket == kNoSocket) return;
  ::shutdown(nativeSocket(socket), SD_BOTH);
  ::CancelIoEx(reinterpret_cast<HANDLE>(nativeSocket(socket)), nullptr);
}

void shutdownSending(SocketHandle socket) {
  // Data already queued is still delivered before the peer sees the end.
  if (socket != kNoSocket) ::shutdown(nativeSocket(socket), SD_SEND);
}

}  // namespace localsend
