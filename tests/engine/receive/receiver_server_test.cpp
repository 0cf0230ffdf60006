// The server half of the receiver over real loopback sockets: routing, the info and
// register endpoints, admission limits, the rate limit, deadlines and the port.
#include <poll.h>

#include "engine/receive/listen_ports.h"
#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

// Reads the rest of what the receiver sent, then looks at how the connection ended
// below TLS: true for an orderly end, false for a reset (which can cost a peer an
// answer it has not read yet).
bool endedWithoutReset(Client& client) {
  for (int i = 0; i < 100000 && !client.endedByPeer(); ++i) {
  }
  localsend::setTimeouts(client.socket(), 2000, 2000);
  char byte;
  return localsend::receiveSome(client.socket(), &byte, 1) == 0;
}

// The peer ended the connection (its end has come in), seen without reading.
bool hungUp(localsend::SocketHandle socket) {
  pollfd watched{static_cast<int>(socket), POLLRDHUP, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Ticks the receiver until it cut the connection; false after a guard of seconds.
bool tickUntilHungUp(localsend::Receiver& receiver, localsend::SocketHandle socket) {
  const auto guard = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < guard) {
    receiver.tick();
    if (hungUp(socket)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// True once the receiver reads the body of a prepare-upload from address: a second
// one from there is then turned away before its body (409); until then it is read,
// and refused for not being JSON (400).
bool bodyBeingRead(std::uint16_t port, std::uint32_t address) {
  const auto guard = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < guard) {
    Client probe(port, address);
    if (probe.request("POST", kApi + "prepare-upload", "not json").status == 409) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(ReceiverTest, InfoAndRegisterDescribeThisDeviceAndUnknownPathsAre404) {
  Client client(port);
  ASSERT_TRUE(client.connected());
  for (const char* method : {"GET", "POST"}) {
    Response info = client.request(method, kApi + "info");
    ASSERT_EQ(info.status, 200) << method;
    auto json = base::Json::parse(info.body);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->get("alias").str(), "Receiver");
    EXPECT_EQ(json->get("fingerprint").str(), devices().receiver.identity.fingerprint);
    EXPECT_TRUE(json->get("port").isNull());  // the answer leaves port and protocol out
    EXPECT_FALSE(info.close);
  }
  // The same connection is kept after a 404.
  Response missing = client.request("GET", kApi + "register");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.message(), "Not found");
  EXPECT_EQ(client.request("GET", "/elsewhere").status, 404);

  Response registered = client.request("POST", kApi + "register", localsend::deviceInfoJson(senderInfo(), true).dump());
  EXPECT_EQ(registered.status, 200);
  ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.registered.empty(); }));
  auto [info, address, verified] = recorder.locked([&] { return recorder.registered[0]; });
  EXPECT_EQ(info.alias, "Tester");
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_TRUE(verified);

  // A description whose fingerprint is not the certificate's is answered but not taken.
  localsend::DeviceInfo impostor = senderInfo();
  impostor.fingerprint = "ABCDEF";
  EXPECT_EQ(client.request("POST", kApi + "register", localsend::deviceInfoJson(impostor, true).dump()).status, 200);
  EXPECT_EQ(recorder.locked([&] { return recorder.registered.size(); }), 1u);
  // A body over 64 KiB is refused before it is read.
  ASSERT_TRUE(client.sendHead("POST", kApi + "register", 70000));
  Response tooLarge = client.readResponse();
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(tooLarge.message(), "Too large");
  EXPECT_TRUE(tooLarge.close);
}

TEST_F(ReceiverTest, ConnectionCloseEndsTheConnectionAfterTheAnswer) {
  Client client(port);
  Response info = client.request("GET", kApi + "info", "", "Connection: close\r\n");
  EXPECT_EQ(info.status, 200);
  EXPECT_TRUE(client.endedByPeer());
}

TEST_F(ReceiverTest, TwentyFirstRequestInAWindowGets429AndIsClosed) {
  Client client(port);
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(client.request("GET", kApi + "info").status, 200) << i;
  Response refused = client.request("GET", kApi + "info");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.message(), "Too many requests");
  EXPECT_TRUE(refused.close);
  EXPECT_TRUE(client.endedByPeer());
  // Another address has a window of its own.
  Client other(port, 0x7F000002);
  EXPECT_EQ(other.request("GET", kApi + "info").status, 200);
}

TEST_F(ReceiverTest, UploadsOfTheRunningSessionAreNeverRateLimited) {
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files;
  for (int i = 0; i < 30; ++i) files.push_back({"f" + std::to_string(i), "file" + std::to_string(i), "x"});
  Client client(port);
  Response prepared = prepare(client, files);
  ASSERT_EQ(prepared.status, 200);
  base::Json accepted = base::Json::parse(prepared.body).value();
  for (const FileSpec& file : files) ASSERT_EQ(uploadFile(client, accepted, file).status, 200) << file.id;
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::done);
}

TEST_F(ReceiverTest, AdmissionHoldsEightPerAddressAndThirtyTwoInAll) {
  std::vector<localsend::Socket> held;
  // Four addresses with eight connections each fill the table.
  for (std::uint32_t address = 0x7F000002; address <= 0x7F000005; ++address) {
    for (int i = 0; i < 8; ++i) {
      held.push_back(connectFrom(address, port));
      ASSERT_TRUE(held.back().valid());
    }
    // The ninth from one address is closed without a byte.
    localsend::Socket ninth = connectFrom(address, port);
    ASSERT_TRUE(ninth.valid());
    EXPECT_TRUE(closedWithin(ninth.handle(), 5000ms));
  }
  localsend::Socket thirtyThird = connectFrom(0x7F000006, port);
  ASSERT_TRUE(thirtyThird.valid());
  EXPECT_TRUE(closedWithin(thirtyThird.handle(), 5000ms));
  // The admitted ones are still open: the receiver waits for their handshake.
  EXPECT_FALSE(closedWithin(held.front().handle(), 200ms));
  EXPECT_FALSE(closedWithin(held.back().handle(), 200ms));
  // Once one ends, a new connection is taken again (as soon as the receiver saw it end).
  held.pop_back();
  const auto guard = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < guard) {
    Client client(port, 0x7F000007);
    if (client.connected()) {
      EXPECT_EQ(client.request("GET", kApi + "info").status, 200);
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "no connection was taken after one ended";
}

TEST_F(ReceiverTest, IdleKeepAliveConnectionsGiveTheirPlaceToANewPeer) {
  // Four addresses with eight keep-alive connections each, all between requests.
  std::vector<std::unique_ptr<Client>> idle;
  for (std::uint32_t address = 0x7F000002; address <= 0x7F000005; ++address) {
    for (int i = 0; i < 8; ++i) {
      idle.push_back(std::make_unique<Client>(port, address));
      ASSERT_EQ(idle.back()->request("GET", kApi + "info").status, 200);
    }
  }
  // A ninth from one of those addresses is still refused, and displaces no one.
  localsend::Socket ninth = connectFrom(0x7F000002, port);
  ASSERT_TRUE(ninth.valid());
  EXPECT_TRUE(closedWithin(ninth.handle(), 5000ms));
  // A new peer takes the place of the connection idle longest: the first one.
  Client newcomer(port, 0x7F000006);
  ASSERT_TRUE(newcomer.connected());
  EXPECT_EQ(newcomer.request("GET", kApi + "info").status, 200);
  EXPECT_TRUE(idle.front()->endedByPeer());
  for (std::size_t i = 1; i < idle.size(); ++i) {
    EXPECT_EQ(idle[i]->request("GET", kApi + "info").status, 200) << i;
  }
}

TEST_F(ReceiverTest, ConnectionsAreServedTogetherAndOnlyAFewWorkersStayAfterThem) {
  const std::size_t before = processThreads();  // the test, the accept thread and the libraries' own
  // Thirty-two connections at once, each answered while all of them are open.
  std::vector<std::unique_ptr<Client>> burst;
  for (std::uint32_t address = 0x7F000002; address <= 0x7F000005; ++address) {
    for (int i = 0; i < 8; ++i) {
      burst.push_back(std::make_unique<Client>(port, address));
      ASSERT_EQ(burst.back()->request("GET", kApi + "info").status, 200);
    }
  }
  EXPECT_GE(processThreads(), before + 32);
  burst.clear();
  // Four workers stay waiting; the others leave once their connection has ended.
  EXPECT_TRUE(threadsDownTo(before + 4, 5000ms));
  // Connections one after another are served by the waiting workers: no crowd grows.
  for (int i = 0; i < 12; ++i) {
    Client client(port, 0x7F000006);
    ASSERT_EQ(client.request("GET", kApi + "info").status, 200) << i;
  }
  EXPECT_LE(processThreads(), before + 4);
  receiver->stopReceiving(5000);
  EXPECT_TRUE(threadsDownTo(before - 1, 5000ms));
}

TEST_F(ReceiverTest, RequestsWithADoubtfulBodyEndAre400AndNothingBehindThemRuns) {
  std::string registerBody = localsend::deviceInfoJson(senderInfo(), true).dump();
  std::string hidden = "POST " + kApi + "register HTTP/1.1\r\nContent-Length: " + std::to_string(registerBody.size()) +
                       "\r\n\r\n" + registerBody;
  struct Case {
    const char* name;
    std::string head;
  };
  const Case cases[] = {
      {"two lengths", "POST " + kApi + "info HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: " +
                          std::to_string(hidden.size()) + "\r\n\r\n"},
      {"a coding besides chunked",
       "POST " + kApi + "info HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
      {"version 2.0", "GET " + kApi + "info HTTP/2.0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Client client(port);
    ASSERT_TRUE(client.send(c.head + hidden)) << c.name;
    Response response = client.readResponse();
    EXPECT_EQ(response.status, 400) << c.name;
    EXPECT_EQ(response.message(), "Request malformed") << c.name;
    EXPECT_TRUE(response.close) << c.name;
    EXPECT_TRUE(client.endedByPeer()) << c.name;
  }
  EXPECT_TRUE(recorder.locked([&] { return recorder.registered.empty(); }));
}

TEST_F(ReceiverTest, ErrorAnswerWhileTheSenderStillSendsEndsWithoutAReset) {
  // A register request goes first and its callback holds the connection until every
  // byte behind it has arrived: then the refused request has bytes left unread for sure.
  std::mutex gateLock;
  std::condition_variable gateOpened;
  bool open = false;
  localsend::ReceiverCallbacks callbacks;
  callbacks.deviceRegistered = [&](const localsend::DeviceInfo&, const std::string&, bool) {
    std::unique_lock<std::mutex> lock(gateLock);
    gateOpened.wait(lock, [&] { return open; });
  };
  receiver.reset();
  localsend::Receiver held(*devices().receiver.server, callbacks, quickTimings());
  port = static_cast<std::uint16_t>(held.listen({loopbackNetwork()}, 53317, true));
  ASSERT_NE(port, 0);

  std::string registerBody = localsend::deviceInfoJson(senderInfo(), true).dump();
  std::string first = "POST " + kApi + "register HTTP/1.1\r\nContent-Length: " + std::to_string(registerBody.size()) +
                      "\r\n\r\n" + registerBody;
  struct Case {
    const char* name;
    std::string head;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"body over the register limit", "POST " + kApi + "register HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", 413,
       "Too large"},
      {"head over its limit", "GET " + kApi + "info HTTP/1.1\r\nX-Filler: " + std::string(20000, 'f') + "\r\n\r\n", 400,
       "Request header too large"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(gateLock);
      open = false;
    }
    Client client(port);
    ASSERT_TRUE(client.send(first + c.head + std::string(40000, 'x'))) << c.name;
    {
      std::lock_guard<std::mutex> lock(gateLock);
      open = true;
    }
    gateOpened.notify_all();
    EXPECT_EQ(client.readResponse().status, 200) << c.name;
    Response response = client.readResponse();
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.message(), c.message) << c.name;
    EXPECT_TRUE(endedWithoutReset(client)) << c.name;
  }
}

TEST_F(ReceiverTest, PeerOutsideTheServedNetworkIsClosedAtOnce) {
  start(quickTimings(), 32);
  localsend::Socket outside = connectFrom(0x7F000002, port);
  ASSERT_TRUE(outside.valid());
  EXPECT_TRUE(closedWithin(outside.handle(), 5000ms));
  Client inside(port);
  EXPECT_TRUE(inside.connected());
}

TEST_F(ReceiverTest, TickCutsEachConnectionAtTheDeadlineOfWhatItWaitsFor) {
  // One deadline at a time is short and the others are long, so a connection that
  // must stay open does so however slow the machine is; when each deadline comes is
  // the connection table's rule, walked with explicit times in its own test.
  using Timings = localsend::ReceiverTimings;
  struct Case {
    const char* shortOne;
    localsend::SteadyNanos Timings::*deadline;
    bool silentCut;   // connected, never a word
    bool idleCut;     // between two requests
    bool stalledCut;  // stopped inside a small body
  };
  const Case cases[] = {
      {"first request", &Timings::firstRequest, true, false, false},
      {"between requests", &Timings::betweenRequests, false, true, false},
      {"small body", &Timings::smallBody, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortOne);
    Timings timings = quickTimings();
    timings.firstRequest = timings.betweenRequests = timings.smallBody = 60s / 1ns;
    timings.*c.deadline = 300ms / 1ns;
    start(timings);
    localsend::Socket silent = connectFrom(0, port);
    Client idle(port, 0x7F000002);
    ASSERT_EQ(idle.request("GET", kApi + "info").status, 200);
    Client stalled(port, 0x7F000003);
    ASSERT_TRUE(stalled.sendHead("POST", kApi + "prepare-upload", 1000));
    ASSERT_TRUE(stalled.send("{\"info\":"));
    ASSERT_TRUE(bodyBeingRead(port, 0x7F000003));

    localsend::SocketHandle cut = c.silentCut ? silent.handle() : c.idleCut ? idle.socket() : stalled.socket();
    ASSERT_TRUE(tickUntilHungUp(*receiver, cut));
    EXPECT_EQ(hungUp(silent.handle()), c.silentCut);
    if (!c.idleCut) {
      EXPECT_EQ(idle.request("GET", kApi + "info").status, 200);
    }
    if (!c.stalledCut) {
      // The rest of the body comes: not JSON, so it is answered 400.
      ASSERT_TRUE(stalled.send(std::string(1000 - 8, ' ')));
      EXPECT_EQ(stalled.readResponse().status, 400);
    }
  }
}

TEST_F(ReceiverTest, PortFallsBackWhileTakenAndReturnsWhenFree) {
  receiver->stopListening();
  int error = 0;
  localsend::Socket blocker = localsend::listenTcp(0, 53317, &error);
  if (!blocker.valid()) GTEST_SKIP() << "port 53317 is in use here";
  ASSERT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 53318);
  EXPECT_EQ(receiver->listeningAddresses(), std::vector<std::string>{"127.0.0.1"});
  Client client(53318);
  EXPECT_EQ(client.request("GET", kApi + "info").status, 200);

  // While the other program holds it, or a transfer is going on, nothing moves.
  EXPECT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 53318);
  blocker.close();
  EXPECT_EQ(receiver->listen({loopbackNetwork()}, 53317, false), 53318);
  EXPECT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 53317);
  EXPECT_EQ(receiver->port(), 53317);
  Client moved(53317);
  EXPECT_EQ(moved.request("GET", kApi + "info").status, 200);

  // No network: not listening.
  EXPECT_EQ(receiver->listen({}, 53317, true), 0);
  EXPECT_TRUE(receiver->listeningAddresses().empty());
}

TEST_F(ReceiverTest, RestartRightAfterItsOwnConnectionsKeepsThePort) {
  if (port != 53317) GTEST_SKIP() << "port 53317 is in use here";
  {
    Client client(port);
    ASSERT_EQ(client.request("GET", kApi + "info", "", "Connection: close\r\n").status, 200);
    EXPECT_TRUE(client.endedByPeer());
  }
  // The receiver ended that connection first, so its side waits out TIME_WAIT on the port.
  receiver.reset();
  EXPECT_TRUE(localsend::portFree(53317));
  start(quickTimings());
  EXPECT_EQ(port, 53317);
  Client client(port);
  EXPECT_EQ(client.request("GET", kApi + "info").status, 200);
  // Another listener still keeps the port from the probe.
  EXPECT_FALSE(localsend::portFree(53317));
}

TEST_F(ReceiverTest, PortStaysWhileASessionExists) {
  receiver->stopListening();
  {
    int error = 0;
    localsend::Socket blocker = localsend::listenTcp(0, 53317, &error);
    if (!blocker.valid()) GTEST_SKIP() << "port 53317 is in use here";
    ASSERT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 53318);
  }
  Client client(53318);
  std::string body = prepareBody({{"a", "a.txt", "a"}});
  ASSERT_TRUE(client.sendHead("POST", kApi + "prepare-upload", body.size()) && client.send(body));
  ASSERT_TRUE(recorder.waitForRequest());
  EXPECT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 53318);
}

TEST_F(ReceiverTest, NoPortFreeGivesZero) {
  receiver->stopListening();
  std::vector<localsend::Socket> blockers;
  for (std::uint16_t taken = 53317; taken <= 53320; ++taken) {
    int error = 0;
    blockers.push_back(localsend::listenTcp(0, taken, &error));
    if (!blockers.back().valid()) GTEST_SKIP() << "port " << taken << " is in use here";
  }
  EXPECT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 0);
  EXPECT_EQ(receiver->port(), 0);
}

}  // namespace
}  // namespace receiver_testing
