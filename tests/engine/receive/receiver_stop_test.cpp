// Stopping a receiver whose connections are still open: one idle between two
// requests, one stalled in the middle of a prepare-upload body. Neither may hold
// the stop up nor be left behind: their sockets are shut down, their threads end and
// are joined, and destruction returns instead of ending the process.
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

// True when the receiver ended the connection within the limit: the raw socket
// reaches its end or is reset. TLS records still on their way (session tickets) are
// read past, not taken for an answer.
bool connectionEndsWithin(localsend::SocketHandle socket, std::chrono::milliseconds limit) {
  localsend::setTimeouts(socket, static_cast<int>(limit.count()), 1000);
  char buffer[4096];
  for (;;) {
    errno = 0;
    std::int64_t got = localsend::receiveSome(socket, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

class ReceiverStopTest : public ReceiverTest {
 protected:
  // The connection idle after an info request, and the one stalled halfway through
  // a prepare-upload body (checked: its address's reservation turns another away).
  void openConnections() {
    idle = std::make_unique<Client>(port);
    ASSERT_EQ(idle->request("GET", kApi + "info").status, 200);

    stalled = std::make_unique<Client>(port);
    std::string body = prepareBody({{"a", "a.txt", "a"}});
    ASSERT_TRUE(stalled->sendHead("POST", kApi + "prepare-upload", body.size()));
    ASSERT_TRUE(stalled->send(body.substr(0, body.size() / 2)));
    // A body that is not JSON: 400 while the stalled head has not been read yet, 409
    // once its body is being read. Ten tries stay within the rate limit.
    int status = 0;
    for (int tries = 1; tries <= 10 && status != 409; ++tries) {
      Client probe(port);
      status = probe.request("POST", kApi + "prepare-upload", "x").status;
      if (status != 409) std::this_thread::sleep_for(tries * 50ms);
    }
    ASSERT_EQ(status, 409);
  }

  void expectConnectionsEnded() {
    EXPECT_TRUE(connectionEndsWithin(idle->socket(), 5000ms));
    EXPECT_TRUE(connectionEndsWithin(stalled->socket(), 5000ms));
  }

  std::unique_ptr<Client> idle;
  std::unique_ptr<Client> stalled;
};

TEST_F(ReceiverStopTest, StopEndsOpenConnectionsAndJoinsTheirThreadsWithinItsWait) {
  const std::size_t before = processThreads();  // with the one accept thread
  openConnections();
  ASSERT_GE(processThreads(), before + 2);

  constexpr int kStopWaitMs = 10000;
  auto started = std::chrono::steady_clock::now();
  receiver->stopReceiving(kStopWaitMs);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kStopWaitMs));
  expectConnectionsEnded();
  // The accept thread and every connection thread are gone.
  EXPECT_TRUE(threadsDownTo(before - 1, 2000ms));
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests.empty() && recorder.outcomes.empty(); }));
}

TEST_F(ReceiverStopTest, DestroyingWithConnectionsOpenJoinsThemAndReturns) {
  localsend::ReceiverTimings timings = quickTimings();
  // Over before the threads can have ended: destruction still waits for them.
  timings.endWait = 0;
  start(timings);
  const std::size_t before = processThreads();
  openConnections();

  receiver.reset();
  // Reaching this line is the point: the process was not ended.
  expectConnectionsEnded();
  EXPECT_TRUE(threadsDownTo(before - 1, 2000ms));
}

}  // namespace
}  // namespace receiver_testing
