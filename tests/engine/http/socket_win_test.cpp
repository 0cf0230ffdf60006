// The socket layer on Winsock, over loopback: exclusive listeners, the ends of a
// connection, waking calls blocked on another thread, and non-blocking connects.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/http/socket.h"

namespace localsend {
namespace {

// Runs the socket functions against real Winsock sockets on the loopback address, so the system's
// own results and error codes are what gets checked. Listeners ask for port 0 and the tests read
// back the port they were given, which avoids clashes with ports in use. Calls that would block
// the test run on a second thread through std::async, and their futures carry the result back.
constexpr std::uint32_t kLoopback = 0x7F000001;
using namespace std::chrono_literals;

struct Pair {
  Socket client;
  Socket server;
};

// Uses EXPECT because ASSERT cannot return from a function that has a return value. After a
// failure the caller therefore still gets a pair, though perhaps not a connected one.
Pair connectedPair() {
  Pair pair;
  std::string error;
  EXPECT_TRUE(connectedLoopbackPair(&pair.client, &pair.server, &error)) << error;
  return pair;
}

// Blocks until the peer stops sending. An error ends the loop just like the end of the stream, so
// callers compare the text to see whether everything came.
std::string receiveAll(SocketHandle socket) {
  std::string text;
  char buffer[1000];
  for (std::int64_t got; (got = receiveSome(socket, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

TEST(SocketWin, BytesCrossBothWaysAndShuttingSendingDownEndsThePeersStream) {
  Pair pair = connectedPair();
  ASSERT_EQ(sendSome(pair.client.handle(), "request", 7), 7);
  // Without this the receiveAll below would wait forever, since the client socket stays open for
  // the answer.
  shutdownSending(pair.client.handle());
  EXPECT_EQ(receiveAll(pair.server.handle()), "request");
  // The other direction still works after the client stopped sending.
  ASSERT_EQ(sendSome(pair.server.handle(), "answer", 6), 6);
  pair.server.close();
  EXPECT_EQ(receiveAll(pair.client.handle()), "answer");
}

TEST(SocketWin, ASecondListenerOnTheSamePortIsRefused) {
  int error = 0;
  Socket first = listenTcp(kLoopback, 0, &error);
  ASSERT_TRUE(first.valid()) << error;
  const std::uint16_t port = localPort(first.handle());
  ASSERT_NE(port, 0);
  Socket second = listenTcp(kLoopback, port, &error);
  EXPECT_FALSE(second.valid());
  EXPECT_TRUE(error == WSAEADDRINUSE || error == WSAEACCES) << error;
  // A socket that asks to share addresses cannot take the port over either: without
  // the listener's exclusive hold Windows would let it bind beside the listener.
  Socket intruder = createTcpSocket(&error);
  ASSERT_TRUE(intruder.valid());
  const BOOL share = TRUE;
  ASSERT_EQ(::setsockopt(static_cast<SOCKET>(intruder.handle()), SOL_SOCKET, SO_REUSEADDR,
                         reinterpret_cast<const char*>(&share), sizeof share),
            0);
  EXPECT_FALSE(bindSocket(intruder.handle(), kLoopback, port, &error));
}

TEST(SocketWin, ShutdownWakesAReceiveAndAnAcceptBlockedOnAnotherThread) {
  Pair pair = connectedPair();
  auto received = std::async(std::launch::async, [&] {
    char byte;
    return receiveSome(pair.server.handle(), &byte, 1);
  });
  int error = 0;
  Socket listener = listenTcp(kLoopback, 0, &error);
  ASSERT_TRUE(listener.valid()) << error;
  auto accepted = std::async(std::launch::async, [&] {
    Socket connection;
    return acceptConnection(listener.handle(), &connection, nullptr, nullptr);
  });
  std::this_thread::sleep_for(200ms);  // both calls are blocked by now
  shutdownSocket(pair.server.handle());
  shutdownSocket(listener.handle());
  ASSERT_EQ(received.wait_for(5s), std::future_status::ready);
  // Only the waking matters here: the receive may report the end of the stream (0) or an error
  // (negative), but no byte.
  EXPECT_LE(received.get(), 0);
  ASSERT_EQ(accepted.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(accepted.get(), AcceptResult::ended);
}

TEST(SocketWin, NonBlockingConnectReportsARefusalThroughThePendingError) {
  int error = 0;
  Socket closed = listenTcp(kLoopback, 0, &error);
  // The port is read while the listener still holds it, then released, which gives a port number
  // where a connect should be refused.
  const std::uint16_t port = localPort(closed.handle());
  closed.close();  // nobody listens there any more
  Socket client = createTcpSocket(&error);
  ASSERT_TRUE(client.valid());
  ASSERT_TRUE(setBlocking(client.handle(), false));
  ConnectStart start = startConnect(client.handle(), kLoopback, port, &error);
  // The refusal may come at once or later. In the pending case, ready means only that the attempt
  // has ended, not that it succeeded; the pending error tells which.
  if (start == ConnectStart::pending) {
    ASSERT_EQ(waitWritable(client.handle(), 5000, &error), WaitResult::ready);
    EXPECT_EQ(pendingError(client.handle()), WSAECONNREFUSED);
  } else {
    EXPECT_EQ(start, ConnectStart::failed);
    EXPECT_EQ(error, WSAECONNREFUSED);
  }
}

TEST(SocketWin, NonBlockingConnectToAListenerSucceeds) {
  int error = 0;
  Socket listener = listenTcp(kLoopback, 0, &error);
  Socket client = createTcpSocket(&error);
  ASSERT_TRUE(listener.valid() && client.valid());
  ASSERT_TRUE(setBlocking(client.handle(), false));
  ConnectStart start = startConnect(client.handle(), kLoopback, localPort(listener.handle()), &error);
  ASSERT_NE(start, ConnectStart::failed) << error;
  if (start == ConnectStart::pending) {
    ASSERT_EQ(waitWritable(client.handle(), 5000, &error), WaitResult::ready);
  }
  // Zero is what tells a finished connect from a refused one, whether it finished at once or after
  // the wait.
  EXPECT_EQ(pendingError(client.handle()), 0);
  std::uint32_t peer = 0;
  Socket connection;
  // The system completes the connection in the listener's queue, so accepting afterwards on the
  // same thread works.
  ASSERT_EQ(acceptConnection(listener.handle(), &connection, &peer, &error), AcceptResult::accepted);
  EXPECT_EQ(peer, kLoopback);
}

TEST(SocketWin, ReceiveTimeOutEndsAWaitForBytesThatNeverCome) {
  Pair pair = connectedPair();
  ASSERT_TRUE(setTimeouts(pair.server.handle(), 300, 300));
  char byte;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(receiveSome(pair.server.handle(), &byte, 1), -1);
  // The lower bound sits 100 ms under the time-out to allow for coarse timers, yet still shows
  // that the call waited.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(SocketWin, DrainingTakesWhatThePeerStillSendsUpToItsEnd) {
  Pair pair = connectedPair();
  const std::string unread(100000, 'u');
  auto sender = std::async(std::launch::async, [&] {
    std::size_t sent = 0;
    while (sent < unread.size()) {
      // A send may take fewer bytes than offered, so the loop goes on from what was accepted.
      std::int64_t wrote = sendSome(pair.client.handle(), unread.data() + sent, unread.size() - sent);
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    shutdownSending(pair.client.handle());
    return true;
  });
  // The limit of 200000 bytes is twice what is sent, so draining stops at the peer's end and not
  // at the limit.
  drainReceived(pair.server.handle(), unread.size() * 2, 5000);
  ASSERT_TRUE(sender.get());
  // Everything was taken, the end included: nothing more waits on the socket.
  char byte;
  // A byte left behind would give 1 here; 0 is the end of the stream, which can be read
  // repeatedly.
  EXPECT_EQ(receiveSome(pair.server.handle(), &byte, 1), 0);
}

}  // namespace
}  // namespace localsend
