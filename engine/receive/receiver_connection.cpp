// One admitted connection: TLS, the keep-alive request loop with its deadlines and
// rate limit, and the routing of requests to the endpoints.
#include <string>
#include <string_view>

#include "engine/http/query.h"
#include "engine/http/response.h"
#include "engine/receive/receiver.h"
#include "engine/security/tls_channel.h"

namespace localsend {
namespace {

constexpr int kHandshakeTimeoutMs = 10000;
constexpr int kRequestTimeoutMs = 60000;
constexpr std::size_t kHeadLimit = 0x4000;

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
    if (!first) setDeadline(socket, steadyNow() + timings_.betweenRequests);
    http::Head head;
    http::ReadResult result = reader.readHead(head, true, kHeadLimit);
    if (result == http::ReadResult::TooLarge) {
      http::writeError(channel, 400, "Request header too large", true);
      break;
    }
    if (result != http::ReadResult::Ok) break;
    setDeadline(socket, steadyNow() + timings_.betweenRequests);
    if (!allowRequest(head, peer)) {
      http::refuseUnread(channel, reader, head, socket, 429, "Too many requests");
      break;
    }
    Exchange exchange{channel, reader, head, peer, socket, channel.peerFingerprint()};
    if (!route(exchange) || head.wantsClose()) break;
  }
  channel.shutdown();
}

void Receiver::connectionEnded(SocketHandle socket, const std::string& peer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.remove(socket, peer);
  }
  closeSocket(socket);
  std::lock_guard<std::mutex> lock(mutex_);
  connectionCount_ -= 1;
  // Signalled under the mutex: the destructor may free the receiver as soon as it
  // sees the count reach 0, and this thread touches nothing of it after unlocking.
  activity_.notify_all();
}

bool Receiver::allowRequest(const http::Head& head, const std::string& peer) {
  bool uploadOfSession = false;
  std::string sessionId;
  if (head.method == "POST" && head.path == apiPath("upload")) {
    auto query = http::parseQuery(head.query);
    auto found = query.find("sessionId");
    if (found != query.end()) {
      sessionId = found->second;
      uploadOfSession = true;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (uploadOfSession && session_ && session_->takesUploadFrom(peer, sessionId)) return true;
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
  if (exchange.reader.skipBody(head, true, kSmallBodyLimit) != http::ReadResult::Ok) return false;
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
