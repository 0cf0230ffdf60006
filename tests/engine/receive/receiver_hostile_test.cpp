// Hostile senders against a real receiver over loopback TLS, each next to a real
// sender whose request must still reach the person: bodies that stall after their
// head, requests cancelled by their own sender right after they were made (from a
// Python peer without a certificate, on rotating addresses), a text flood from many
// addresses, and a prepare-upload body far over its limit sent in one go.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

TEST_F(ReceiverTest, StalledPrepareUploadBodiesKeepNoOtherSenderOut) {
  localsend::ReceiverTimings timings = quickTimings();
  timings.answerTime = 60s / 1ns;
  start(timings);
  // Two senders send a head and the start of a body, then stall (their short body
  // deadline of 5 s is far off).
  Client first(port, 0x7F000002);
  Client second(port, 0x7F000003);
  for (Client* stalled : {&first, &second}) {
    ASSERT_TRUE(stalled->sendHead("POST", kApi + "prepare-upload", 1000));
    ASSERT_TRUE(stalled->send("{\"info\":"));
  }
  // A stalled sender's own second request is still turned away.
  Client again(port, 0x7F000002);
  Response own = prepare(again, {{"x", "x.txt", "x"}});
  EXPECT_EQ(own.status, 409);

  // A real sender's request reaches the person at once and waits for the answer.
  Client real(port, 0x7F000004);
  std::string body = prepareBody({{"a", "a.txt", "a"}});
  ASSERT_TRUE(real.sendHead("POST", kApi + "prepare-upload", body.size()) && real.send(body));
  ASSERT_TRUE(recorder.waitForRequest()) << "the real request was never shown";
  std::optional<localsend::IncomingRequest> pending = receiver->pendingRequest();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->address, "127.0.0.4");
  ASSERT_TRUE(receiver->answer(pending->id, true));
  Response accepted = real.readResponse();
  EXPECT_EQ(accepted.status, 200) << accepted.body;
}

// A hostile peer without a certificate: from 127.0.0.20 onwards, one address after
// the other, it asks to send a file and hangs up after hold seconds; it prints the
// status of every answer it got (0 for none) on one line.
constexpr const char* kCancelFlood = R"PY(
import socket, ssl, sys, time
port, count, hold, body_file = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
body = open(body_file, 'rb').read()
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
statuses = []
for i in range(count):
    raw = socket.create_connection(('127.0.0.1', port), timeout=5, source_address=('127.0.0.%d' % (20 + i % 90), 0))
    tls = context.wrap_socket(raw)
    tls.sendall(b'POST /api/localsend/v2/prepare-upload HTTP/1.1\r\nHost: r\r\nContent-Length: %d\r\n\r\n' % len(body) + body)
    tls.settimeout(hold)
    status = 0
    try:
        answer = tls.recv(4096)
        if answer.startswith(b'HTTP/1.1 '):
            status = int(answer[9:12])
    except (socket.timeout, ssl.SSLError, OSError):
        pass
    # Paced: every try holds its connection for hold seconds at least.
    time.sleep(0.05 if status == 0 else hold)
    raw.close()
    statuses.append(status)
print(' '.join(str(s) for s in statuses))
)PY";

TEST_F(ReceiverTest, RequestsCancelledRightAwayFromManyAddressesLetARealRequestThrough) {
  if (std::system("python3 -c 'import ssl' > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 with ssl is needed";
  localsend::ReceiverTimings timings = quickTimings();
  timings.answerTime = 60s / 1ns;
  start(timings);
  std::filesystem::path script = folder.write("flood.py", kCancelFlood);
  localsend::FileInfo file;
  file.id = "f";
  file.fileName = "offer.bin";
  file.size = 10;
  file.fileType = "application/octet-stream";
  std::filesystem::path body = folder.write(
      "body.json", localsend::prepareUploadBody(testDeviceInfo("Flood", std::string(64, 'C')), {file}).dump());
  std::filesystem::path statuses = folder.path() / "statuses";
  std::string command = "python3 " + script.string() + " " + std::to_string(port) + " 12 0.2 " + body.string() + " > " +
                        statuses.string();
  std::thread flood([&] { std::system(command.c_str()); });

  // Once the flood's requests were cancelled by their sender three times, a real
  // sender (with its certificate) asks, once, while the flood goes on.
  ASSERT_TRUE(recorder.waitUntil(
      [&] {
        int cancelled = 0;
        for (const ReceiveOutcome& outcome : recorder.outcomes) cancelled += outcome.kind == Kind::cancelledThere;
        return cancelled >= 3;
      },
      15s));
  std::size_t shownBefore = recorder.locked([&] { return recorder.requests.size(); });
  Client real(port, 0x7F000002);
  std::string request = prepareBody({{"a", "a.txt", "a"}});
  ASSERT_TRUE(real.sendHead("POST", kApi + "prepare-upload", request.size()) && real.send(request));
  ASSERT_TRUE(recorder.waitUntil(
      [&] { return recorder.requests.size() > shownBefore && recorder.requests.back().sender.alias == "Tester"; }, 5s))
      << "the real request never reached the person";
  std::optional<localsend::IncomingRequest> pending = receiver->pendingRequest();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->sender.alias, "Tester");
  flood.join();

  // The flood's requests after it was seen were refused before anyone saw them: the
  // person saw the three that showed it, and at most one that raced with the third.
  std::ifstream in(statuses);
  std::string answered((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t flooded = recorder.locked([&] {
    std::size_t count = 0;
    for (const localsend::IncomingRequest& shown : recorder.requests) count += shown.sender.alias == "Flood";
    return count;
  });
  EXPECT_LE(flooded, 4u) << "the flood kept reaching the person; its answers: " << answered;
  ASSERT_TRUE(receiver->answer(pending->id, false));
  EXPECT_EQ(real.readResponse().message(), "Rejected");
}

TEST_F(ReceiverTest, TextsFromManyAddressesAreBoundedTogether) {
  int taken = 0;
  int refused = 0;
  for (std::uint32_t i = 0; i < 30; ++i) {
    Client client(port, 0x7F000100 + i);
    Response response = client.request("POST", kApi + "prepare-upload", textBody("text " + std::to_string(i)));
    if (response.status == 204) ++taken;
    if (response.status == 429) {
      ++refused;
      EXPECT_EQ(response.message(), "Too many messages");
      EXPECT_FALSE(response.close);
    }
  }
  EXPECT_EQ(taken, 20);
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(recorder.locked([&] { return recorder.texts.size(); }), 20u);
  EXPECT_EQ(recorder.locked([&] { return recorder.texts.back().text; }), "text 19");
}

TEST_F(ReceiverTest, PrepareUploadBodyOverTheLimitSentInOneGoGets413AndACleanEnd) {
  for (std::size_t size : {std::size_t{0x400001}, std::size_t{6} << 20, std::size_t{10} << 20}) {
    Client client(port);
    ASSERT_TRUE(client.connected());
    // Sent whole before anything is read, as a sender that never looks for an early answer does.
    ASSERT_TRUE(client.sendHead("POST", kApi + "prepare-upload", size));
    ASSERT_TRUE(client.send(std::string(size, ' '))) << size;
    Response response = client.readResponse();
    EXPECT_EQ(response.status, 413) << size;
    EXPECT_EQ(response.message(), "Too many files") << size;
    EXPECT_TRUE(response.close) << size;
    // The end is the receiver's close_notify, then the end of the stream: no reset.
    EXPECT_TRUE(client.endedByPeer()) << size;
    localsend::setTimeouts(client.socket(), 3000, 3000);
    char byte;
    EXPECT_EQ(localsend::receiveSome(client.socket(), &byte, 1), 0) << size;
  }
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests.empty(); }));
}

TEST_F(ReceiverTest, RefusalBeforeABodyOverTheLimitStillReachesItsSender) {
  pin = "2468";
  configure();
  Client client(port);
  ASSERT_TRUE(client.sendHead("POST", kApi + "prepare-upload", std::size_t{6} << 20));
  ASSERT_TRUE(client.send(std::string(std::size_t{6} << 20, ' ')));
  Response response = client.readResponse();
  EXPECT_EQ(response.status, 401);
  EXPECT_EQ(response.message(), "PIN required");
  EXPECT_TRUE(client.endedByPeer());
  localsend::setTimeouts(client.socket(), 3000, 3000);
  char byte;
  EXPECT_EQ(localsend::receiveSome(client.socket(), &byte, 1), 0);
}

}  // namespace
}  // namespace receiver_testing
