// One admitted connection: TLS, the keep-alive request loop with its deadlines and
// rate limit, the routing of requests to the endpoints, and the end of connections
// (each served by a worker of the pool; all shut down when the receiver stops).
#include <string>
#include <string_view>
#include <vector>

#include "engine/http/query.h"
#include "engine/http/response.h"
#include "engine/receive/receiver.h"
#include "engine/security/tls_channel.h"

namespace localsend {
namespace {

constexpr int kHandshakeTimeoutMs = 10000;
constexpr int kRequestTimeoutMs = 60000;
constexpr std::size_t kHeadLimit = 0x4000;
// What the peer may still send after the last answer before the socket closes anyway.
constexpr std::size_t kMostDrainedAtEnd = 0x10000;
constexpr int kDrainAtEndMs = 200;

// Uploads bring large bodies at the sender's pace; every other body is small and due soon.
bool isUpload(const http::Head& head) { return head.method == "POST" && head.path == apiPath("upload"); }

}  // namespace

void Receiver::setDeadline(SocketHandle socket, SteadyNanos deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.setDeadline(socket, deadline);
}

void Receiver::serveConnection(SocketHandle socket, const std::string& peer) {
  setTimeouts(socket, kHandshakeTimeoutMs, kHandshakeTimeoutMs);
  setNoDelay(socket);
  TlsChannel channel(socket, credentials_);
  std::string error;
  // A failed handshake ends the connection without a word.
  if (!channel.handshake(&error)) return;
  setTimeouts(socket, kRequestTimeoutMs, kRequestTimeoutMs);
  http::Reader reader(channel);
  for (bool first = true;; first = false) {
    if (!first) {
      SteadyNanos now = steadyNow();
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.awaitRequest(socket, now + timings_.betweenRequests, now);
    }
    http::Head head;
    http::ReadResult result = reader.readHead(head, true, kHeadLimit);
    if (result == http::ReadResult::TooLarge) {
      http::writeError(channel, 400, "Request header too large", true);
      break;
    }
    if (result != http::ReadResult::Ok) break;
    if (!http::requestFramingValid(head)) {
      http::writeError(channel, 400, "Request malformed", true);
      break;
    }
    setDeadline(socket, steadyNow() + (isUpload(head) ? timings_.betweenRequests : timings_.smallBody));
    const std::map<std::string, std::string> query = http::parseQuery(head.query);
    if (!allowRequest(head, query, peer)) {
      http::refuseUnread(channel, reader, head, socket, 429, "Too many requests");
      break;
    }
    Exchange exchange{channel, reader, head, peer, socket, channel.peerFingerprint(), query};
    if (!route(exchange) || head.wantsClose()) break;
  }
  channel.shutdown();
  // The peer may still be sending (a body an error answer refused): it gets the answer
  // and the end of the stream before the socket closes, not a reset that loses them.
  shutdownSending(socket);
  drainReceived(socket, kMostDrainedAtEnd, kDrainAtEndMs);
}

http::ReadResult Receiver::readSmallBody(const Exchange& exchange, std::uint64_t limit, std::string* text) {
  http::ReadResult read = text ? exchange.reader.bodyText(exchange.head, true, limit, *text)
                               : exchange.reader.skipBody(exchange.head, true, limit);
  // The body came in time; the answer is this side's work.
  if (read == http::ReadResult::Ok) setDeadline(exchange.socket, steadyNow() + timings_.betweenRequests);
  return read;
}

void Receiver::connectionEnded(SocketHandle socket, const std::string& peer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.remove(socket, peer);
  }
  closeSocket(socket);
  std::lock_guard<std::mutex> lock(mutex_);
  connectionsRunning_ -= 1;
  connectionsEnded_ = true;
  activity_.notify_all();
}

void Receiver::joinEndedConnections() { connectionPool_.joinLeft(); }

void Receiver::endConnections(SteadyNanos until) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each connection's worker sees its socket fail at its next read or write (a
    // blocked one at once) and ends it; one still queued for a worker ends at its
    // handshake.
    for (SocketHandle socket : connections_.takeAll()) shutdownSocket(socket);
    awaitActivity(lock, until, [&] { return connectionsRunning_ == 0; });
  }
  connectionPool_.stop(until);
}

bool Receiver::allowRequest(const http::Head& head, const std::map<std::string, std::string>& query,
                            const std::string& peer) {
  auto sessionId = isUpload(head) ? query.find("sessionId") : query.end();
  std::lock_guard<std::mutex> lock(mutex_);
  if (sessionId != query.end() && session_ && session_->takesUploadFrom(peer, sessionId->second)) return true;
  return rateLimiter_.allow(peer, steadyNow());
}

bool Receiver::route(const Exchange& exchange) {
  const http::Head& head = exchange.head;
  std::string_view path = head.path;
  std::string_view name;
  if (path.substr(0, kApiPrefix.size()) == kApiPrefix) name = path.substr(kApiPrefix.size());
  if (head.method == "POST") {
    if (name == "register") return onRegister(exchange);
    if (name == "prepare-upload") return onPrepareUpload(exchange);
    if (name == "upload") return upload(exchange);
    if (name == "cancel") return onCancel(exchange);
  }
  if (readSmallBody(exchange, kSmallBodyLimit, nullptr) != http::ReadResult::Ok) return false;
  if ((head.method == "GET" || head.method == "POST") && name == "info") return onInfo(exchange);
  return http::writeError(exchange.stream, 404, "Not found", false);
}

bool Receiver::onInfo(const Exchange& exchange) {
  DeviceInfo own;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    own = ownInfo_;
  }
  return http::writeResponse(exchange.stream, 200, deviceInfoJson(own, false).dump(), http::kJsonType, false);
}

}  // namespace localsend
