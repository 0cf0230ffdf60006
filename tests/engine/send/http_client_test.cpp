/*
 * Runs request and upload over real loopback sockets against a peer in the same process, and
 * checks the answers, the fingerprints and the wording of the failures. A Peer listens on a free
 * port, takes one connection and runs the test's handler on its own thread, while the test calls
 * the client on the main one. Handlers write into variables of the test, so those are read once
 * the answer is there or the peer's thread has been joined. Other tests use a bare listener that
 * accepts nothing, to show that no connection was made or to keep one pending.
 */
#include "engine/send/http_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/http/reader.h"
#include "engine/http/response.h"
#include "engine/http/socket_stream.h"
#include "engine/security/hash.h"
#include "engine/security/identity.h"
#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;
constexpr std::uint32_t kLoopback = 0x7F000001;

// A peer device and this device, each with its identity and the credentials of its
// side, made once per test program in a key store of its own.
struct Devices {
  TempFolder root;
  Identity peer;
  Identity self;
  std::unique_ptr<TlsCredentials> peerServer;
  std::unique_ptr<TlsCredentials> selfClient;
};

Devices& devices() {
  // Made once and not deleted, so the credentials stay valid for the peer threads of every test.
  // The data folder is set before the first identity is made, because the keys go below it.
  static Devices* made = [] {
    auto* all = new Devices;
    ::setenv("XDG_DATA_HOME", (all->root / "share").c_str(), 1);
    std::string error;
    all->peer = *loadOrCreateIdentity(all->root / "peer", &error);
    all->self = *loadOrCreateIdentity(all->root / "self", &error);
    all->peerServer = acquireCredentials(all->peer, false, &error);
    all->selfClient = acquireCredentials(all->self, true, &error);
    if (!all->peerServer || !all->selfClient) throw std::runtime_error(error);
    return all;
  }();
  return *made;
}

// One peer on 127.0.0.1 that takes one connection (TLS or plain) and hands its stream
// to the test's handler on a thread of its own.
class Peer {
 public:
  using Handler = std::function<void(http::Stream&, SocketHandle)>;

  // The listener is open before the thread starts, so a client may connect as soon as the
  // constructor returns, even if accept has not been reached yet.
  Peer(bool tls, Handler handler) {
    int number = 0;
    listener_ = listenTcp(kLoopback, 0, &number);
    if (!listener_.valid()) throw std::runtime_error("no listener");
    thread_ = std::thread([this, tls, handler = std::move(handler)] {
      Socket connection;
      std::uint32_t address = 0;
      int ignored = 0;
      // Also the way out when no client ever came: the destructor shuts the listener down, accept
      // fails, and the handler is not called.
      if (acceptConnection(listener_.handle(), &connection, &address, &ignored) != AcceptResult::accepted) return;
      if (!tls) {
        http::SocketStream stream(connection.handle());
        handler(stream, connection.handle());
        return;
      }
      // Works on the handle that connection owns, and is declared after it so that it is destroyed
      // first.
      TlsChannel channel(connection.handle(), *devices().peerServer);
      std::string error;
      // A handshake that fails ends the thread without calling the handler, and the fingerprint
      // stays empty.
      if (!channel.handshake(&error)) return;
      seenFingerprint_ = channel.peerFingerprint();
      handler(channel, connection.handle());
      channel.shutdown();
    });
  }
  // Shutting the listener down wakes a thread still waiting in accept; without it the join could
  // hang. A handler that is already running has to come to its end by itself.
  ~Peer() {
    shutdownSocket(listener_.handle());
    thread_.join();
  }

  // https is the caller's choice and need not match how the peer was made, so a test can send a
  // TLS client to a plain peer. The fingerprint is left for the test to fill in.
  Target target(bool https) const {
    Target target;
    target.host = "127.0.0.1";
    target.port = localPort(listener_.handle());
    target.https = https;
    return target;
  }
  // What the peer's side of the handshake saw of this device.
  std::string seenFingerprint() {
    // The member is written on the peer's thread, so it is read after the join. That also means
    // the call waits until the handler has finished.
    thread_.join();
    // An empty thread takes the old one's place, because joining a thread twice throws and the
    // destructor joins again.
    thread_ = std::thread([] {});
    return seenFingerprint_;
  }

 private:
  Socket listener_;
  std::thread thread_;
  std::string seenFingerprint_;
};

struct Request {
  http::Head head;
  std::string body;
};

// Runs on the peer's thread. Takes a head of up to 16,384 bytes and a body of up to 1 MiB; a
// failed read marks the test as failed but still returns what was read.
Request readRequest(http::Stream& stream) {
  http::Reader reader(stream);
  Request request;
  EXPECT_EQ(reader.readHead(request.head, true, 16384), http::ReadResult::Ok);
  EXPECT_EQ(reader.bodyText(request.head, true, 1 << 20, request.body), http::ReadResult::Ok);
  return request;
}

// The marker tells a missing header from one with an empty value.
std::string header(const http::Head& head, std::string_view name) {
  const std::string* value = head.find(name);
  return value ? *value : "<none>";
}

// True when a connection waits on the listener: proof that the client connected.
bool connectionWaiting(SocketHandle listener) {
  // Waits at most 50 ms. A return of 1 means a connection is ready to be accepted, 0 that the time
  // ran out.
  pollfd watched{static_cast<int>(listener), POLLIN, 0};
  return ::poll(&watched, 1, 50) == 1;
}

TEST(HttpClient, RequestSendsItsHeadAndBodyAndReadsTheAnswer) {
  auto& all = devices();
  struct Case {
    std::string body;
    bool https;
    bool checkFingerprint;
  };
  for (const Case& c : {Case{R"({"alias":"x"})", true, true}, Case{"", true, false}, Case{"{}", false, false}}) {
    SCOPED_TRACE(c.body + (c.https ? " https" : " http"));
    // Declared before the peer, so it is destroyed after the peer's thread, which writes to it,
    // has been joined.
    Request seen;
    Peer peer(c.https, [&](http::Stream& stream, SocketHandle) {
      seen = readRequest(stream);
      http::writeResponse(stream, 200, R"({"ok":true})", "application/json", true);
    });
    Target target = peer.target(c.https);
    // The expected fingerprint in another letter case is the same fingerprint; without
    // one any certificate is taken and its fingerprint still reported.
    if (c.checkFingerprint) target.fingerprint = base::asciiLower(all.peer.fingerprint);
    Response response = request(all.selfClient.get(), target,
                                {.path = "/api/localsend/v2/register?a=1",
                                 .body = c.body,
                                 .answerTimeout = 5000ms,
                                 .connectTimeout = 3000ms,
                                 .answerLimit = 65536});
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"ok":true})");
    // A plain connection has no certificate, so there is no fingerprint to report.
    EXPECT_EQ(response.peerFingerprint, c.https ? all.peer.fingerprint : "");
    EXPECT_FALSE(response.certificateMismatch);
    if (c.https) {
      // Our certificate is sent in both TLS cases, whether or not a fingerprint was expected of
      // the peer.
      EXPECT_EQ(peer.seenFingerprint(), all.self.fingerprint);
    }

    EXPECT_EQ(seen.head.method, "POST");
    EXPECT_EQ(seen.head.target, "/api/localsend/v2/register?a=1");
    EXPECT_EQ(header(seen.head, "host"), "127.0.0.1:" + std::to_string(target.port));
    EXPECT_EQ(header(seen.head, "user-agent"), "Rendalo");
    EXPECT_EQ(header(seen.head, "content-type"), "application/json");
    // An empty body is announced as "0" too, so the peer need not wait for the connection to end.
    EXPECT_EQ(header(seen.head, "content-length"), std::to_string(c.body.size()));
    EXPECT_EQ(header(seen.head, "connection"), "close");
    EXPECT_EQ(seen.body, c.body);
  }
}

TEST(HttpClient, CertificateOfAnotherDeviceIsRefusedBeforeTheRequest) {
  auto& all = devices();
  // Starts as Ok, so the Closed expected below can come from readHead alone.
  http::ReadResult seen = http::ReadResult::Ok;
  Peer peer(true, [&](http::Stream& stream, SocketHandle) {
    http::Reader reader(stream);
    http::Head head;
    seen = reader.readHead(head, true, 16384);
  });
  Target target = peer.target(true);
  // A well-formed fingerprint, but that of the wrong device.
  target.fingerprint = all.self.fingerprint;
  Response response =
      request(all.selfClient.get(), target,
              {.path = "/", .body = "{}", .answerTimeout = 5000ms, .connectTimeout = 3000ms, .answerLimit = 65536});
  EXPECT_EQ(response.error, "certificate is not the device's");
  EXPECT_TRUE(response.certificateMismatch);
  EXPECT_EQ(response.status, 0);
  // The fingerprint actually met is reported even on a refusal, so the caller can tell which
  // certificate was there.
  EXPECT_EQ(response.peerFingerprint, all.peer.fingerprint);
  peer.seenFingerprint();  // waits for the peer's end
  // The handshake went through on the peer's side, yet the stream ended before a request head:
  // nothing of the request was sent.
  EXPECT_EQ(seen, http::ReadResult::Closed);
}

TEST(HttpClient, NameInsteadOfAddressFailsWithoutConnecting) {
  int number = 0;
  Socket listener = listenTcp(kLoopback, 0, &number);
  ASSERT_TRUE(listener.valid());
  // A name, nothing, three parts, a part above 255 and a trailing space: the address has to be
  // exactly four numbers, and nothing is looked up or trimmed.
  for (const char* host : {"localhost", "", "127.0.0", "127.0.0.256", "127.0.0.1 "}) {
    Target target;
    target.host = host;
    target.port = localPort(listener.handle());
    Response response =
        request(devices().selfClient.get(), target,
                {.path = "/", .body = "{}", .answerTimeout = 1000ms, .connectTimeout = 1000ms, .answerLimit = 65536});
    EXPECT_EQ(response.error, "not an address") << host;
  }
  EXPECT_FALSE(connectionWaiting(listener.handle()));
}

// A listener whose accept queue is full: the system drops further connection
// attempts, so a connect to it stays pending for as long as the test wants.
struct FullListener {
  Socket listener;
  // Takes up the one place in the queue, so it must stay open as long as the listener is meant to
  // be full.
  Socket queued;
  Target target;

  FullListener() {
    int number = 0;
    listener = createTcpSocket(&number);
    if (!bindSocket(listener.handle(), kLoopback, 0, &number) || ::listen(static_cast<int>(listener.handle()), 0) != 0)
      throw std::runtime_error("no listener");
    // With a backlog of 0, Linux still holds one finished connection that nobody has accepted.
    // This socket becomes that one.
    queued = createTcpSocket(&number);
    // Anything but a connection at once means the place may still be free, and a later connect
    // could then succeed instead of hanging.
    if (startConnect(queued.handle(), kLoopback, localPort(listener.handle()), &number) != ConnectStart::connected)
      throw std::runtime_error("the queue did not fill");
    target.host = "127.0.0.1";
    target.port = localPort(listener.handle());
  }
};

TEST(HttpClient, CancelDuringConnectEndsItWithinARound) {
  FullListener full;
  // Fetched before the canceller starts, so that making the identities on first use does not eat
  // into its 300 ms.
  const TlsCredentials* credentials = devices().selfClient.get();
  CancelGroup group;
  std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    // Taken before the cancel, so the time measured below cannot come out too short.
    cancelledAt = std::chrono::steady_clock::now();
    group.cancel();
  });
  Response response = request(credentials, full.target,
                              {.path = "/",
                               .body = "{}",
                               .answerTimeout = 5000ms,
                               .group = &group,
                               .connectTimeout = 30000ms,
                               .answerLimit = 65536});
  auto ended = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(response.error, "cancelled");
  // Ended by the cancel, long before the 30 s connect time-out; the bound only guards
  // against a hang, it is no measure of how soon.
  EXPECT_LT(ended - cancelledAt.load(), 10s);

  // The group stays cancelled until reset: a new request fails at once.
  EXPECT_EQ(
      request(nullptr, full.target,
              {.path = "/", .answerTimeout = 1000ms, .group = &group, .connectTimeout = 30000ms, .answerLimit = 65536})
          .error,
      "cancelled");
  // After the reset the same group no longer stops a request. The queue is still full, so this one
  // runs into its own 300 ms limit, which shows that it did try to connect.
  group.reset();
  Response again =
      request(nullptr, full.target,
              {.path = "/", .answerTimeout = 1000ms, .group = &group, .connectTimeout = 300ms, .answerLimit = 65536});
  EXPECT_EQ(again.error, "connect timed out");
}

TEST(HttpClient, ConnectionFailuresAreNamed) {
  int number = 0;
  Target closed;
  {
    // The block closes the listener at its end, which leaves a port number that nobody listens on.
    // On Linux 111 is the error for a refused connection.
    Socket listener = listenTcp(kLoopback, 0, &number);
    closed.host = "127.0.0.1";
    closed.port = localPort(listener.handle());
  }
  EXPECT_EQ(
      request(nullptr, closed, {.path = "/", .answerTimeout = 1000ms, .connectTimeout = 1000ms, .answerLimit = 65536})
          .error,
      "connect 111");

  // The handler returns at once and the connection closes, while the client, told to use https, is
  // still waiting for an answer to its handshake.
  Peer hangsUp(false, [](http::Stream&, SocketHandle) {});
  Target target = hangsUp.target(true);
  EXPECT_EQ(request(devices().selfClient.get(), target,
                    {.path = "/", .answerTimeout = 1000ms, .connectTimeout = 1000ms, .answerLimit = 65536})
                .error,
            "TLS: the connection closed during the handshake");
}

TEST(HttpClient, AnswerTimeoutOfZeroWaitsOneMillisecond) {
  std::atomic<bool> done{false};
  Peer slow(false, [&](http::Stream& stream, SocketHandle) {
    readRequest(stream);
    // Holds the answer back for up to 200 rounds of 10 ms, about 2 seconds. If a time-out of zero
    // meant no limit, the client would get this answer and the error would stay empty.
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(10ms);
    http::writeResponse(stream, 200, "", "", true);
  });
  Response response =
      request(nullptr, slow.target(false),
              {.path = "/", .body = "{}", .answerTimeout = 0ms, .connectTimeout = 3000ms, .answerLimit = 65536});
  // Lets the handler stop waiting early; the peer's destructor joins its thread and would
  // otherwise sit out the whole 2 seconds.
  done = true;
  EXPECT_EQ(response.error, "no answer");
  EXPECT_EQ(response.status, 0);
}

TEST(HttpClient, AnswersAreBoundedAndTheirFaultsNamed) {
  struct Case {
    const char* name;
    std::string answer;
    std::uint64_t limit;
    std::int32_t status;
    // What is left after a fault: an answer that is too long gives status 0 and no body, one cut
    // short keeps its status and the bytes that came.
    std::string body;
    std::string error;
  };
  const std::string full(65536, 'a');
  // The limit is inclusive: 65,536 bytes pass and 65,537 do not. The third case gives no length,
  // so its excess can be noticed only while the body is being read.
  const Case cases[] = {
      {"at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n" + full, 65536, 200, full, ""},
      {"one over", "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n" + full + "a", 65536, 0, "",
       "the answer was too long"},
      {"one over to the end", "HTTP/1.1 200 OK\r\n\r\n" + full + "a", 65536, 0, "", "the answer was too long"},
      {"nothing", "", 65536, 0, "", "no answer"},
      {"not HTTP", "garbage\r\n\r\n", 65536, 0, "", "a malformed answer"},
      {"short body", "HTTP/1.1 403 Forbidden\r\nContent-Length: 10\r\n\r\nabc", 65536, 403, "abc",
       "the answer's body was cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(false, [&](http::Stream& stream, SocketHandle) {
      // The request is taken in full first, since closing a socket with unread bytes can reset the
      // connection and lose the answer.
      readRequest(stream);
      // The handler then returns and the connection closes, which marks the end of the answers
      // that state no length and cuts off the short one.
      stream.write(c.answer.data(), c.answer.size());
    });
    Response response =
        request(nullptr, peer.target(false),
                {.path = "/", .body = "{}", .answerTimeout = 5000ms, .connectTimeout = 3000ms, .answerLimit = c.limit});
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.error, c.error);
  }
}

class UploadTest : public testing::Test {
 protected:
  std::u16string makeFile(std::uint64_t size) {
    auto path = folder / "file.bin";
    std::string content(size, '\0');
    // The i * 7 part repeats every 256 bytes, and the shift moves the pattern on every 512: byte 0
    // is 0 and byte 512 is 1.
    for (std::uint64_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + (i >> 9));
    folder.write("file.bin", content);
    return path.u16string();
  }
  TempFolder folder;
};

TEST_F(UploadTest, FileStreamsInPiecesWithProgress) {
  // 786,437 bytes: three pieces of 262,144 and a rest of 5, and still below the 1 MiB that
  // readRequest accepts.
  const std::uint64_t size = 3 * 262144 + 5;
  std::u16string file = makeFile(size);
  std::string received;
  Request seen;
  Peer peer(true, [&](http::Stream& stream, SocketHandle) {
    seen = readRequest(stream);
    http::writeResponse(stream, 200, "", "", true);
  });
  std::vector<std::uint64_t> progress;
  Response response = upload(
      devices().selfClient.get(), peer.target(true), "/api/localsend/v2/upload?x=1", file, size,
      [&](std::uint64_t sent) {
        progress.push_back(sent);
        return true;
      },
      nullptr);
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.status, 200);
  // The callback gets the running total, not the size of the piece, and the short last piece is
  // reported as well.
  EXPECT_EQ(progress, (std::vector<std::uint64_t>{262144, 524288, 786432, size}));
  EXPECT_EQ(header(seen.head, "content-type"), "application/octet-stream");
  EXPECT_EQ(header(seen.head, "content-length"), std::to_string(size));
  // Compared by hash, so a mismatch prints two short strings instead of the file.
  EXPECT_EQ(sha256Hex(seen.body), sha256Hex(TempFolder::read(folder / "file.bin")));
}

TEST_F(UploadTest, FileThatChangedIsRefusedBeforeConnecting) {
  int number = 0;
  // Nothing accepts here, so a connection made by mistake would still be waiting when the last
  // line looks for it.
  Socket listener = listenTcp(kLoopback, 0, &number);
  Target target;
  target.host = "127.0.0.1";
  target.port = localPort(listener.handle());
  std::u16string file = makeFile(1000);
  struct Case {
    std::u16string path;
    std::uint64_t expected;
    std::string error;
  };
  // The file has 1000 bytes, so both a smaller and a larger expected size count as a change. For
  // the missing file the 2 is ENOENT, the system's number for no such file.
  const Case cases[] = {
      {file, 999, "the file changed after it was chosen"},
      {file, 1001, "the file changed after it was chosen"},
      {(folder / "gone.bin").u16string(), 1000, "the file could not be read (2)"},
  };
  for (const Case& c : cases) {
    // Both the progress callback and the cancel group may be null.
    Response response = upload(devices().selfClient.get(), target, "/", c.path, c.expected, nullptr, nullptr);
    EXPECT_EQ(response.error, c.error);
    EXPECT_EQ(response.status, 0);
  }
  EXPECT_FALSE(connectionWaiting(listener.handle()));
}

TEST_F(UploadTest, StopFromProgressOrEarlyRefusalEndsTheUpload) {
  // Leaves the body unread, so what the client goes on sending piles up in the socket buffers.
  auto readHeadOnly = [](http::Stream& stream) {
    http::Reader reader(stream);
    http::Head head;
    reader.readHead(head, true, 16384);
  };
  std::u16string file = makeFile(4 * 262144);
  {
    // This peer takes whatever comes, so only the progress callback stops the upload.
    Peer peer(true, [&](http::Stream& stream, SocketHandle) {
      http::Reader reader(stream);
      http::Head head;
      if (reader.readHead(head, true, 16384) == http::ReadResult::Ok)
        reader.body(head, true, 1 << 30, [](const char*, std::size_t) { return true; });
    });
    std::uint64_t lastSeen = 0;
    Response response = upload(
        devices().selfClient.get(), peer.target(true), "/", file, 4 * 262144,
        [&](std::uint64_t sent) {
          lastSeen = sent;
          // Turns false at 524,288, the second of four pieces. lastSeen staying at that value
          // shows that the callback is not called again after it said stop.
          return sent < 262144 * 2;
        },
        nullptr);
    EXPECT_EQ(response.error, "cancelled");
    EXPECT_EQ(lastSeen, 262144u * 2);
  }
  // A device that answers and hangs up before taking the body: its status is kept.
  // The file is larger than the socket buffers hold, so a write fails.
  std::filesystem::path big = folder / "big.bin";
  folder.write("big.bin", "");
  // Grows the empty file to 256 MiB without writing the data, and the size must match the one
  // given to upload below.
  std::filesystem::resize_file(big, 256ull * 1024 * 1024);
  Peer refuses(false, [&](http::Stream& stream, SocketHandle) {
    readHeadOnly(stream);
    http::writeResponse(stream, 403, R"({"message":"no"})", "application/json", true);
  });
  Response response =
      upload(nullptr, refuses.target(false), "/", big.u16string(), 256ull * 1024 * 1024, nullptr, nullptr);
  // The failed write is not the end of it: the client still reads what the device had answered, so
  // the caller gets the error together with status and body.
  EXPECT_EQ(response.error, "the device stopped taking bytes");
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.body, R"({"message":"no"})");
}

TEST_F(UploadTest, CancelMakesTheBlockedWriteFailAtOnce) {
  // More than the loopback socket buffers hold, so the write blocks on a peer that
  // reads the head and then nothing more. The file is sparse: no disk is spent.
  const std::uint64_t size = 512ull * 1024 * 1024;
  const TlsCredentials* credentials = devices().selfClient.get();
  std::filesystem::path path = folder / "big.bin";
  folder.write("big.bin", "");
  std::filesystem::resize_file(path, size);
  // Keeps the peer's handler, and with it the connection, alive until the upload is over. If the
  // peer hung up earlier, the write would fail for that reason and not through the cancel.
  std::atomic<bool> release{false};
  Peer peer(true, [&](http::Stream& stream, SocketHandle) {
    http::Reader reader(stream);
    http::Head head;
    reader.readHead(head, true, 16384);
    while (!release) std::this_thread::sleep_for(10ms);
  });
  CancelGroup group;
  // Shared between the progress callback on the main thread and the canceller, hence atomic.
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::int64_t> lastProgress{std::chrono::steady_clock::now().time_since_epoch().count()};
  std::thread canceller([&] {
    // Wait until the upload has stood still for a while: its write is blocked.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // Waits for the first progress, then for 300 ms without more. 300ms / 1ns is the bare number
    // 300,000,000, so the comparison relies on a steady clock that counts in nanoseconds. The
    // deadline ends the wait if the upload never stalls.
    while (std::chrono::steady_clock::now() < deadline &&
           (sent == 0 || std::chrono::steady_clock::now().time_since_epoch().count() - lastProgress < 300ms / 1ns))
      std::this_thread::sleep_for(20ms);
    group.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  Response response = upload(
      credentials, peer.target(true), "/", path.u16string(), size,
      [&](std::uint64_t count) {
        sent = count;
        lastProgress = std::chrono::steady_clock::now().time_since_epoch().count();
        return true;
      },
      &group);
  auto ended = std::chrono::steady_clock::now();
  canceller.join();
  // Has to come before the end of the test, where the peer's destructor joins a thread that loops
  // until this is set.
  release = true;
  EXPECT_EQ(response.error, "cancelled");
  // Some bytes were sent but not all of them, so the cancel struck in the middle of the body and
  // not before or after it.
  EXPECT_GT(sent.load(), 0u);
  EXPECT_LT(sent.load(), size);
  // Ended by the cancel, not by the 60 s send time-out (a guard, not a measure).
  EXPECT_LT(ended - started, 30s);
}

}  // namespace
}  // namespace localsend
