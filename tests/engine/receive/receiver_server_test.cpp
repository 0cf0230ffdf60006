// The server half of the receiver over real loopback sockets: routing, the info and
// register endpoints, admission limits, the rate limit, deadlines and the port.
#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

TEST_F(ReceiverTest, InfoAndRegisterDescribeThisDeviceAndUnknownPathsAre404) {
  Client client(port);
  ASSERT_TRUE(client.connected());
  for (const char* method : {"GET", "POST"}) {
    Response info = client.request(method, kApi + "info");
    ASSERT_EQ(info.status, 200) << method;
    auto json = rendalo::Json::parse(info.body);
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

  Response registered = client.request(
      "POST", kApi + "register", localsend::deviceInfoJson(senderInfo(), true).dump());
  EXPECT_EQ(registered.status, 200);
  ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.registered.empty(); }));
  auto [info, address, verified] = recorder.locked([&] { return recorder.registered[0]; });
  EXPECT_EQ(info.alias, "Tester");
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_TRUE(verified);

  // A description whose fingerprint is not the certificate's is answered but not taken.
  localsend::DeviceInfo impostor = senderInfo();
  impostor.fingerprint = "ABCDEF";
  EXPECT_EQ(client.request("POST", kApi + "register", localsend::deviceInfoJson(impostor, true).dump()).status,
            200);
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
  rendalo::Json accepted = rendalo::Json::parse(prepared.body).value();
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
  // Once one ends, a new connection is taken again.
  held.pop_back();
  for (int attempt = 0; attempt < 50; ++attempt) {
    Client client(port, 0x7F000007);
    if (client.connected()) {
      EXPECT_EQ(client.request("GET", kApi + "info").status, 200);
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "no connection was taken after one ended";
}

TEST_F(ReceiverTest, PeerOutsideTheServedNetworkIsClosedAtOnce) {
  start(quickTimings(), 32);
  localsend::Socket outside = connectFrom(0x7F000002, port);
  ASSERT_TRUE(outside.valid());
  EXPECT_TRUE(closedWithin(outside.handle(), 5000ms));
  Client inside(port);
  EXPECT_TRUE(inside.connected());
}

TEST_F(ReceiverTest, TickCutsConnectionsPastTheirDeadlines) {
  localsend::ReceiverTimings timings = quickTimings();
  timings.firstRequest = 300ms / 1ns;
  timings.betweenRequests = 600ms / 1ns;
  start(timings);
  localsend::Socket silent = connectFrom(0, port);
  Client idle(port);
  ASSERT_EQ(idle.request("GET", kApi + "info").status, 200);
  receiver->tick();
  EXPECT_FALSE(closedWithin(silent.handle(), 10ms));
  std::this_thread::sleep_for(400ms);
  receiver->tick();
  EXPECT_TRUE(closedWithin(silent.handle(), 2000ms));
  // The idle one still had time; its next request starts its wait again.
  ASSERT_EQ(idle.request("GET", kApi + "info").status, 200);
  std::this_thread::sleep_for(700ms);
  receiver->tick();
  EXPECT_TRUE(idle.endedByPeer());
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
