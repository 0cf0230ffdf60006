// The engine's HTTP client: everything sent to another device (registration, prepare-
// upload, upload, cancel) goes through request() or upload(). Each call is one TCP
// connection ("Connection: close"), optionally TLS with a check that the peer's
// certificate has the fingerprint the device claimed, cancellable from another thread
// through a CancelGroup, and bounded in time and size. It logs nothing: failures come
// back in Response::error as fixed English texts for the callers to log or map.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/port.h"
#include "engine/security/tls_channel.h"
#include "engine/send/cancel_group.h"

namespace localsend {

// What every request of the send side waits for a connection, and the most it reads
// of an answer that is not a prepare-upload answer.
inline constexpr std::chrono::milliseconds kClientConnectTimeout{3000};
inline constexpr std::uint64_t kSmallAnswerLimit = 65536;

struct Target {
  std::string host;  // dotted IPv4 text; names are never resolved
  std::int32_t port = kDefaultPort;
  bool https = true;
  std::string fingerprint;         // expected certificate fingerprint; empty = no check
  std::uint32_t localAddress = 0;  // host order; when not 0 the socket is bound to it
  std::int32_t ifIndex = 0;        // when not 0 the request leaves through this interface
};

struct Response {
  std::int32_t status = 0;  // 0 when no answer was read or it was discarded
  std::string body;
  std::string error;  // empty on success
  std::string peerFingerprint;
  bool certificateMismatch = false;
  bool tlsFailed = false;  // no TLS channel came about (no credentials, or the handshake failed)
};

// Takes the count of bytes sent so far; false stops the upload ("cancelled").
using UploadProgress = std::function<bool(std::uint64_t sent)>;

// One request's choices beside its target. The texts are read during the call only.
struct RequestOptions {
  std::string_view method = "POST";
  std::string_view path;  // carries any query string
  std::string_view body;  // goes out as "application/json"
  // How long the answer may take once the request is out: at least 1 ms, at most a day.
  std::chrono::milliseconds answerTimeout{5000};
  CancelGroup* group = nullptr;  // when set, its cancel ends the request from another thread
  std::chrono::milliseconds connectTimeout = kClientConnectTimeout;
  std::uint64_t answerLimit = kSmallAnswerLimit;  // a longer answer body is refused
};

// credentials may be null only for plain HTTP targets.
Response request(const TlsCredentials* credentials, const Target& target, const RequestOptions& options);

// POSTs the file as "application/octet-stream" in pieces of 256 KiB from one buffer.
// A file whose size is no longer expectedSize is refused before any connection.
Response upload(const TlsCredentials* credentials, const Target& target, std::string_view path,
                const std::u16string& filePath, std::uint64_t expectedSize, const UploadProgress& progress,
                CancelGroup* group);

}  // namespace localsend
