// The register endpoint (a device introduces itself) and the cancel endpoint (the
// sender gives up its session).
#include <string>
#include <string_view>

#include "base/text.h"
#include "engine/core/peer_input.h"
#include "engine/http/response.h"
#include "engine/receive/receiver.h"

namespace localsend {

// Once the body has been read, the reply is 200 with this device's own info, even for malformed
// JSON or a mismatched fingerprint; those only skip the callback.
bool Receiver::onRegister(const Exchange& exchange) {
  std::string body;
  http::ReadResult read = readSmallBody(exchange, kSmallBodyLimit, &body);
  if (read == http::ReadResult::TooLarge) {
    http::writeError(exchange.stream, 413, "Too large", true);
    return false;
  }
  if (read != http::ReadResult::Ok) return false;

  // Copied under the mutex, so that parsing, the callback and the write to the peer run without
  // it.
  DeviceInfo own;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    own = ownInfo_;
  }
  std::optional<DeviceInfo> info;
  if (auto json = parseBoundedJson(body, kDeviceInfoTokenLimit)) info = parseDeviceInfo(*json);
  const std::string& certificate = exchange.peerFingerprint;
  // A peer without a certificate is still reported, but with false as the last argument; this
  // device's own fingerprint is not.
  if (info && (certificate.empty() || base::equalsNoCase(certificate, info->fingerprint)) &&
      !base::equalsNoCase(info->fingerprint, own.fingerprint) && callbacks_.deviceRegistered) {
    callbacks_.deviceRegistered(*info, exchange.peer, !certificate.empty());
  }
  return http::writeResponse(exchange.stream, 200, deviceInfoJson(own, false).dump(), http::kJsonType, false);
}

bool Receiver::onCancel(const Exchange& exchange) {
  if (readSmallBody(exchange, kSmallBodyLimit, nullptr) != http::ReadResult::Ok) return false;
  const std::map<std::string, std::string>& query = exchange.query;
  auto given = query.find("sessionId");
  SessionPtr cancelled;
  std::optional<ReceiveOutcome> outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const SessionPtr& session = session_;
    // While asking, the address alone is enough, since acceptLocked makes the session id only on
    // acceptance; after that the id must match too.
    if (session && session->senderAddress == exchange.peer &&
        (session->phase == SessionPhase::asking ||
         (given != query.end() && sameSecret(given->second, session->sessionId)))) {
      // Copied because session merely refers to session_; the copy keeps the session for reportEnd
      // after unlocking.
      cancelled = session;
      outcome = endLocked(cancelled, ReceiveOutcome::Kind::cancelledThere);
    }
  }
  if (cancelled) reportEnd(cancelled, outcome);
  // Also 200 when nothing matched.
  return http::writeResponse(exchange.stream, 200, "", "", false);
}

}  // namespace localsend
