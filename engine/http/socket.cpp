// What the socket layer composes from its own calls, the same on every system.
#include "engine/http/socket.h"

#include <algorithm>
#include <chrono>

namespace localsend {

// Combines the basic socket calls into a ready listener, a bounded drain and a connected local
// pair. Reuse must be set before the bind, and the bind must come before listening; the || chain
// keeps that order and stops at the first failure, whose number stays in errorNumber. Sockets are
// held in Socket objects throughout, so each early return closes what was opened.
Socket listenTcp(std::uint32_t address, std::uint16_t port, int* errorNumber) {
  Socket socket = createTcpSocket(errorNumber);
  if (!socket.valid() || !allowAddressReuse(socket.handle(), errorNumber) ||
      !bindSocket(socket.handle(), address, port, errorNumber) || !listenSocket(socket.handle(), errorNumber)) {
    return Socket();
  }
  return socket;
}

void drainReceived(SocketHandle socket, std::size_t mostBytes, int milliseconds) {
  if (socket == kNoSocket) return;
  // One deadline covers the whole loop, so a peer that trickles bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  char buffer[4096];
  std::size_t drained = 0;
  while (drained < mostBytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    WaitResult ready = waitReadable(socket, static_cast<int>(left.count()), nullptr);
    if (ready == WaitResult::failed) return;
    // An interrupted wait also arrives here; the next round recomputes the time left from the
    // clock.
    if (ready == WaitResult::timedOut) continue;
    // Readable: this receive gives bytes, the end or an error without waiting.
    std::int64_t got = receiveSome(socket, buffer, std::min(sizeof buffer, mostBytes - drained));
    if (got <= 0) return;  // the peer's end, or the connection failed
    drained += static_cast<std::size_t>(got);
  }
}

bool connectedLoopbackPair(Socket* first, Socket* second, std::string* error) {
  const std::uint32_t loopback = 0x7F000001;
  int number = 0;
  // Port 0 lets the system choose a free port, which localPort reads back for the connect.
  Socket listener = listenTcp(loopback, 0, &number);
  Socket client = listener.valid() ? createTcpSocket(&number) : Socket();
  if (!client.valid()) {
    if (error) *error = "listen or socket " + std::to_string(number);
    return false;
  }
  // One thread can connect before it accepts, because the system completes the handshake from the
  // listener's queue.
  ConnectStart started = startConnect(client.handle(), loopback, localPort(listener.handle()), &number);
  if (started == ConnectStart::pending) {
    // Only an interrupted connect is left pending on a blocking socket.
    const bool done = waitWritable(client.handle(), 5000, &number) == WaitResult::ready &&
                      (number = pendingError(client.handle())) == 0;
    started = done ? ConnectStart::connected : ConnectStart::failed;
  }
  if (started != ConnectStart::connected) {
    if (error) *error = "connect " + std::to_string(number);
    return false;
  }
  Socket server;
  std::uint32_t peer = 0;
  if (acceptConnection(listener.handle(), &server, &peer, &number) != AcceptResult::accepted) {
    if (error) *error = "accept " + std::to_string(number);
    return false;
  }
  *first = std::move(client);
  *second = std::move(server);
  // The outputs are assigned only on success; the listener closes on return.
  return true;
}

}  // namespace localsend
