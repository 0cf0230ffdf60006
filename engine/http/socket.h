// A small owned TCP socket and the socket operations the engine needs (server,
// client and tests). SocketHandle is the system's socket (a file descriptor here)
// and is header-only, so code outside this folder may hold one without linking it;
// every operation below lives in socket_posix.cpp. Failures give errno-style
// numbers in an out-parameter; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace localsend {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

void closeSocket(SocketHandle socket);

// Owns one socket and closes it when it goes. Move-only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketHandle handle) : handle_(handle) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  SocketHandle handle() const { return handle_; }
  bool valid() const { return handle_ != kNoSocket; }
  SocketHandle release() { return std::exchange(handle_, kNoSocket); }
  void close() {
    if (handle_ != kNoSocket) closeSocket(std::exchange(handle_, kNoSocket));
  }

 private:
  SocketHandle handle_ = kNoSocket;
};

// A new IPv4 TCP socket; invalid on failure with errorNumber set.
Socket createTcpSocket(int* errorNumber);

// Lets a bind take a port whose earlier connections still wait out TIME_WAIT, so a
// receiver restarted right after a transfer keeps its port. A second listener on the
// same address and port is still refused (the system keeps that exclusive).
bool allowAddressReuse(SocketHandle socket, int* errorNumber);
// Binds as the socket is set up (without address reuse unless allowed first).
// address and port in host order; port 0 takes any free port.
bool bindSocket(SocketHandle socket, std::uint32_t address, std::uint16_t port, int* errorNumber);
bool listenSocket(SocketHandle socket, int* errorNumber);
// A bound and listening socket on address:port, with address reuse allowed; invalid
// on failure.
Socket listenTcp(std::uint32_t address, std::uint16_t port, int* errorNumber);
// The port the socket is bound to in host order, 0 when unknown.
std::uint16_t localPort(SocketHandle socket);

enum class AcceptResult { accepted, retry, ended };
// retry: a passing shortage or a connection reset before it was taken (wait a
// little and accept again). ended: the listener was shut down or failed.
AcceptResult acceptConnection(SocketHandle listener, Socket* connection, std::uint32_t* peerAddress, int* errorNumber);

// Non-blocking connect in steps, so that the caller can poll for cancellation.
bool setBlocking(SocketHandle socket, bool blocking);
enum class ConnectStart { connected, pending, failed };
ConnectStart startConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port, int* errorNumber);
enum class WaitResult { ready, timedOut, failed };
// Waits up to milliseconds for a pending connect to finish (successfully or not).
WaitResult waitWritable(SocketHandle socket, int milliseconds, int* errorNumber);
// Waits up to milliseconds for bytes, the end or an error to read; an interrupted
// wait counts as timed out.
WaitResult waitReadable(SocketHandle socket, int milliseconds, int* errorNumber);
// The socket's pending error (SO_ERROR); 0 when none.
int pendingError(SocketHandle socket);

bool setTimeouts(SocketHandle socket, int receiveMilliseconds, int sendMilliseconds);
bool setNoDelay(SocketHandle socket);
// While held, only whole segments leave (TCP_CORK), also on a socket without delay;
// letting go sends what is held at once. For a long body written record by record:
// the peer then gets a few large segments instead of one per record.
bool holdPartialSegments(SocketHandle socket, bool hold);
// Sends through the interface with this index; a refusal is harmless (routing by
// the bound local address still works), so callers may ignore the result.
bool bindToInterface(SocketHandle socket, std::int32_t interfaceIndex);

// One receive: the count, 0 at the orderly end, -1 on error.
std::int64_t receiveSome(SocketHandle socket, void* buffer, std::size_t capacity);
// One send that never raises a signal when the peer is gone: the count, -1 on error.
std::int64_t sendSome(SocketHandle socket, const void* data, std::size_t length);

// Ends both directions: a receive, send or accept blocked on another thread fails at once.
void shutdownSocket(SocketHandle socket);
// Ends the sending direction only: the peer reads the end of the stream after what
// was sent, while this side may still receive.
void shutdownSending(SocketHandle socket);
// Receives and drops what the peer still sends, until its end, mostBytes, or
// milliseconds. Closing a socket with unread bytes resets the connection, which can
// lose an answer the peer has not read yet; draining first lets it arrive.
void drainReceived(SocketHandle socket, std::size_t mostBytes, int milliseconds);

// A connected TCP pair over 127.0.0.1, for tests and local plumbing.
bool connectedLoopbackPair(Socket* first, Socket* second, std::string* error);

}  // namespace localsend
