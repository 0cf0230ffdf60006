/*
 * Sends one HTTP/1.1 request per connection and reads its answer into a Response. Both request()
 * and upload() open a Connection, write the head from requestHead and then the body, and finish in
 * readAnswer. A step that fails leaves its reason in response.error and returns early, and the
 * Connection's destructor then cleans up. A cancel from another thread reaches the socket through
 * the CancelGroup, where it is registered from before the connect until just before it is closed.
 */
#include "engine/send/http_client.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "engine/http/address.h"
#include "engine/http/reader.h"
#include "engine/http/socket_stream.h"
#include "engine/send/read_ahead.h"
#include "engine/send/upload_source.h"
#include "base/text.h"

namespace localsend {

namespace {

// The wait for a connection is cut into rounds of this length, with the cancel flag and the time
// limit looked at between them. A connect may thus overrun its limit by about one round.
constexpr int kConnectRoundMs = 100;
constexpr int kReceiveTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 60000;
constexpr std::int32_t kLongestAnswerWaitMs = 86400000;
constexpr std::size_t kAnswerHeadLimit = 16384;
constexpr int kUploadAnswerTimeoutMs = 60000;
constexpr int kAnswerAfterRefusalMs = 2000;
constexpr std::size_t kUploadPiece = 262144;

// A duration in whole milliseconds from 0 to the longest answer wait, for the
// socket calls that count in milliseconds.
std::int32_t boundedMs(std::chrono::milliseconds duration) {
  // Clamped in 64 bits before narrowing: 30 days are 2592000000 ms, which do not fit in 32 bits,
  // and come out as one day instead.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(duration.count(), 0, kLongestAnswerWaitMs));
}

std::string numbered(const char* what, int number) { return std::string(what) + " " + std::to_string(number); }

// One request's connection. Closing it always runs, in the order that keeps a
// concurrent cancel from touching a socket number the system may reuse.
class Connection {
 public:
  Connection(const TlsCredentials* credentials, CancelGroup* group) : credentials_(credentials), group_(group) {}
  ~Connection() { close(); }

  // On failure the reason is in response.error (and certificateMismatch when so).
  bool open(const Target& target, int connectTimeoutMs, Response& response);
  // Only for use after open() has returned true. Before that both pointers may be null, and plain_
  // would be dereferenced.
  http::Stream& stream() { return channel_ ? static_cast<http::Stream&>(*channel_) : *plain_; }
  SocketHandle socket() const { return socket_.handle(); }
  bool cancelled() const { return group_ != nullptr && group_->cancelled(); }

 private:
  bool connect(const Target& target, int timeoutMs, std::string& error);
  void close();

  const TlsCredentials* credentials_;
  CancelGroup* group_;
  Socket socket_;
  // True while group_ holds the socket, so close() takes out only what add() accepted.
  bool registered_ = false;
  std::unique_ptr<TlsChannel> channel_;
  bool channelOpen_ = false;
  std::unique_ptr<http::SocketStream> plain_;
};

bool Connection::connect(const Target& target, int timeoutMs, std::string& error) {
  int number = 0;
  socket_ = createTcpSocket(&number);
  if (!socket_.valid()) {
    error = numbered("socket", number);
    return false;
  }
  if (group_ != nullptr) {
    // A refused add counts as a cancel. registered_ stays false, so close() will not try to remove
    // the socket.
    if (!group_->add(socket_.handle())) {
      socket_.close();
      error = "cancelled";
      return false;
    }
    registered_ = true;
  }
  if (target.ifIndex != 0) bindToInterface(socket_.handle(), target.ifIndex);
  if (target.localAddress != 0 && !bindSocket(socket_.handle(), target.localAddress, 0, &number)) {
    error = numbered("bind", number);
    return false;
  }
  std::uint32_t address = parseAddress(target.host);
  if (address == 0) {
    error = "not an address";
    return false;
  }
  // Non-blocking for the connect only, so that an attempt in progress comes back as `pending` and
  // the loop below, not the system, sets the time limit.
  setBlocking(socket_.handle(), false);
  auto started = std::chrono::steady_clock::now();
  ConnectStart start = startConnect(socket_.handle(), address, static_cast<std::uint16_t>(target.port), &number);
  if (start == ConnectStart::failed) {
    error = numbered("connect", number);
    return false;
  }
  if (start == ConnectStart::pending) {
    for (;;) {
      if (cancelled()) {
        error = "cancelled";
        return false;
      }
      WaitResult waited = waitWritable(socket_.handle(), kConnectRoundMs, &number);
      if (waited == WaitResult::failed) {
        error = numbered("select", number);
        return false;
      }
      if (waited == WaitResult::ready) break;
      // Looked at after a round, so even a limit of 0 waits once. With 3000 ms and rounds of 100
      // ms the loop gives up after about 30 empty rounds.
      if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(timeoutMs)) {
        error = "connect timed out";
        return false;
      }
    }
    // A cancel shuts the socket down, which also wakes the wait.
    if (cancelled()) {
      error = "cancelled";
      return false;
    }
    // Writable means only that the attempt has ended. The socket's pending error tells whether it
    // succeeded or was, for example, refused.
    int pending = pendingError(socket_.handle());
    if (pending != 0) {
      error = numbered("connect", pending);
      return false;
    }
  }
  // From here on the handshake and the streams use blocking calls, bounded by the two timeouts.
  // readAnswer later replaces the receive timeout with the one for its answer.
  setBlocking(socket_.handle(), true);
  setNoDelay(socket_.handle());
  setTimeouts(socket_.handle(), kReceiveTimeoutMs, kSendTimeoutMs);
  return true;
}

bool Connection::open(const Target& target, int connectTimeoutMs, Response& response) {
  if (!connect(target, connectTimeoutMs, response.error)) return false;
  if (!target.https) {
    plain_ = std::make_unique<http::SocketStream>(socket_.handle());
    return true;
  }
  if (credentials_ == nullptr) {
    response.error = "TLS: no client credentials";
    response.tlsFailed = true;
    return false;
  }
  // Requests to a device whose certificate we know resume the last session with it.
  std::string resumeKey;
  // The fingerprint is part of the key, so a session is not resumed once another certificate is
  // expected at the same host and port. Lower case gives both spellings one key, in line with the
  // caseless comparison below. With no expected fingerprint the key stays empty.
  if (!target.fingerprint.empty())
    resumeKey = target.host + ":" + std::to_string(target.port) + "/" + base::asciiLower(target.fingerprint);
  channel_ = std::make_unique<TlsChannel>(socket_.handle(), *credentials_, std::move(resumeKey));
  std::string error;
  if (!channel_->handshake(&error)) {
    channel_.reset();
    response.error = "TLS: " + error;
    response.tlsFailed = true;
    return false;
  }
  channelOpen_ = true;
  response.peerFingerprint = channel_->peerFingerprint();
  // The fingerprint is stored before it is compared, so after a mismatch the caller can still see
  // which certificate came. No byte of the request has been written yet, and since open() fails
  // here none will be.
  if (!target.fingerprint.empty() && !base::equalsNoCase(target.fingerprint, response.peerFingerprint)) {
    response.error = "certificate is not the device's";
    response.certificateMismatch = true;
    return false;
  }
  return true;
}

// The TLS shutdown needs a live socket, and both streams were built on its handle, so they go
// first and the socket last. Each step tests its own state, because open() may have failed at any
// point.
void Connection::close() {
  if (channel_) {
    if (channelOpen_) channel_->shutdown();
    channel_.reset();
  }
  plain_.reset();
  if (registered_) {
    group_->remove(socket_.handle());
    registered_ = false;
  }
  socket_.close();
}

std::string requestHead(const Target& target, std::string_view method, std::string_view path,
                        std::string_view contentType, std::uint64_t bodyLength) {
  std::string head;
  head.reserve(256);
  head.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  head.append("Host: ").append(target.host).append(":").append(std::to_string(target.port)).append("\r\n");
  head.append("User-Agent: Rendalo\r\n");
  // A GET without a body gets neither header, while an empty POST still states a length of 0, so
  // the receiver knows that no body follows.
  if (bodyLength != 0 || method == "POST") {
    head.append("Content-Type: ").append(contentType).append("\r\n");
    head.append("Content-Length: ").append(std::to_string(bodyLength)).append("\r\n");
  }
  head.append("Connection: close\r\n\r\n");
  return head;
}

// Reads the answer into response. An earlier error stays unless no head can be read.
void readAnswer(Connection& connection, std::int32_t timeoutMs, std::uint64_t limit, Response& response) {
  // boundedMs can give 0, which a socket's receive timeout takes as no limit, so the least wait is
  // raised to 1 ms.
  setTimeouts(connection.socket(), std::clamp<std::int32_t>(timeoutMs, 1, kLongestAnswerWaitMs), kSendTimeoutMs);
  http::Reader reader(connection.stream());
  http::Head head;
  http::ReadResult result = reader.readHead(head, false, kAnswerHeadLimit);
  if (result != http::ReadResult::Ok) {
    response.status = 0;
    response.error = result == http::ReadResult::Closed ? "no answer" : "a malformed answer";
    return;
  }
  response.status = head.status;
  result = reader.bodyText(head, false, limit, response.body);
  // An answer beyond the limit is treated as none: status and body are dropped, and this text
  // replaces an earlier error. A body that merely breaks off keeps the status from its head.
  if (result == http::ReadResult::TooLarge) {
    response.status = 0;
    response.body.clear();
    response.error = "the answer was too long";
  } else if (result != http::ReadResult::Ok && response.error.empty()) {
    response.error = "the answer's body was cut short";
  }
}

}  // namespace

Response request(const TlsCredentials* credentials, const Target& target, const RequestOptions& options) {
  Response response;
  Connection connection(credentials, options.group);
  if (!connection.open(target, boundedMs(options.connectTimeout), response)) return response;
  std::string message = requestHead(target, options.method, options.path, "application/json", options.body.size());
  // Joined to the head so that one write carries both; with setNoDelay, separate writes could send
  // a small head off in a packet of its own.
  message.append(options.body);
  if (!connection.stream().write(message.data(), message.size())) {
    response.error = "the device stopped taking bytes";
    return response;
  }
  readAnswer(connection, boundedMs(options.answerTimeout), options.answerLimit, response);
  return response;
}

Response upload(const TlsCredentials* credentials, const Target& target, std::string_view path,
                const std::u16string& filePath, std::uint64_t expectedSize, const UploadProgress& progress,
                CancelGroup* group) {
  Response response;
  UploadSource file;
  int number = 0;
  if (!file.open(filePath, &number)) {
    response.error = "the file could not be read (" + std::to_string(number) + ")";
    return response;
  }
  // The head promises exactly expectedSize bytes, so a file of another size could not be sent
  // under it.
  if (file.size() != expectedSize) {
    response.error = "the file changed after it was chosen";
    return response;
  }
  Connection connection(credentials, group);
  if (!connection.open(target, boundedMs(kClientConnectTimeout), response)) return response;
  std::string head = requestHead(target, "POST", path, "application/octet-stream", expectedSize);
  http::Stream& stream = connection.stream();
  // Head and body leave in whole segments; the last of them goes once all is written.
  holdPartialSegments(connection.socket(), true);
  if (!stream.write(head.data(), head.size())) {
    response.error = "the device stopped taking bytes";
    return response;
  }
  // Declared after file, so it is destroyed before the source it reads from. A file of 600000
  // bytes goes out in full pieces as 262144, 262144 and 75712 bytes; one of 0 bytes skips the loop
  // and sends the head alone.
  ReadAhead reader(file, expectedSize, kUploadPiece);
  std::uint64_t sent = 0;
  while (sent < expectedSize) {
    std::string_view piece;
    // An empty piece counts as a failure, since sent would not grow and the loop would never end.
    // The promised length cannot be met any more, so no answer is awaited.
    if (!reader.next(&piece) || piece.empty()) {
      response.error = "the file could not be read to its end";
      return response;
    }
    if (!stream.write(piece.data(), piece.size())) {
      // A cancel is the user's word and stays the reason; the socket is down, so there
      // is no answer to wait for. Otherwise the device may have said why it stopped.
      if (connection.cancelled()) {
        response.error = "cancelled";
      } else {
        response.error = "the device stopped taking bytes";
        // The error set above survives if an answer with a head arrives, so the caller gets both
        // the text and the device's status.
        readAnswer(connection, kAnswerAfterRefusalMs, kSmallAnswerLimit, response);
      }
      return response;
    }
    sent += piece.size();
    // Called after the write, so the last call reports expectedSize. A false even then ends as
    // "cancelled", with the answer left unread.
    if (progress && !progress(sent)) {
      response.error = "cancelled";
      return response;
    }
  }
  // Lets the last partial segment go. Still held back, it could keep the device waiting for the
  // end of the body while readAnswer waits for the device.
  holdPartialSegments(connection.socket(), false);
  readAnswer(connection, kUploadAnswerTimeoutMs, kSmallAnswerLimit, response);
  return response;
}

}  // namespace localsend
