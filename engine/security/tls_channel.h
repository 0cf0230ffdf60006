// TLS over one connected TCP socket, for the server's accepted connections and the
// client's outgoing ones. Both sides present the device certificate; neither checks a
// chain or a name. The channel reports the SHA-256 fingerprint of the peer's
// certificate instead, which its users compare with the fingerprint the peer declares.
// A channel is an http::Stream, so the HTTP reader and writer run over it unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/http/socket.h"
#include "engine/http/stream.h"
#include "engine/security/identity.h"

namespace localsend {

enum class TlsVersions { tls12And13, tls12Only };
// Our order of cipher suites, or the TLS library's own (the benchmarks' yardstick; the
// engine never asks for it). Schannel keeps the system's order either way.
enum class TlsSuites { ours, libraryDefaults };

// One per side, made at engine start and shared read-only by all channels of its side.
class TlsCredentials {
 public:
  struct Context;  // the TLS library's side of the credential
  TlsCredentials(std::unique_ptr<Context> context, bool client, bool tls12Only);
  ~TlsCredentials();
  TlsCredentials(const TlsCredentials&) = delete;
  TlsCredentials& operator=(const TlsCredentials&) = delete;

  bool client() const { return client_; }
  // Only TLS 1.2 is offered (made so on request; the engine never asks for it).
  bool tls12Only() const { return tls12Only_; }
  Context& context() const { return *context_; }

 private:
  std::unique_ptr<Context> context_;
  bool client_;
  bool tls12Only_;
};

// The credential of one side holding the identity's certificate and stored key.
// The server side asks every client for a certificate and accepts any, or none.
std::unique_ptr<TlsCredentials> acquireCredentials(const Identity& identity, bool client, std::string* error,
                                                   TlsVersions versions = TlsVersions::tls12And13,
                                                   TlsSuites suites = TlsSuites::ours);

// Frees what the TLS library keeps for the calling thread (OpenSSL: its random
// generators). A thread that served connections calls it once, as it ends, not after
// each connection: the next connection on the same thread would only make them again.
void releaseThreadTlsState();

// Used by one thread at a time. Another thread ends a blocked channel only from the
// outside, by shutting the socket down; the blocked read or write then fails.
class TlsChannel : public http::Stream {
 public:
  // Nothing is sent yet. The socket and credentials are not owned and must outlive it.
  // A client channel given a resumeKey (naming the device: address, port and expected
  // fingerprint) resumes the last session with that device when there is one.
  TlsChannel(SocketHandle socket, const TlsCredentials& credentials, std::string resumeKey = {});
  // Neither shuts the session down nor closes the socket.
  ~TlsChannel() override;
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // The whole handshake on the calling thread. On failure error is one of "the
  // connection closed during the handshake" or "CALL 0xSTATUS".
  bool handshake(std::string* error);

  // Plaintext bytes: the count; 0 at the orderly end (the peer's close_notify once the
  // data before it was read, or the connection ending); -1 on error or when not open.
  std::int32_t read(void* buffer, std::int32_t capacity) override;
  // True when every byte was sent; a length of 0 sends nothing and is true. False when
  // not open or after the peer ended the session.
  bool write(const void* data, std::uint64_t length) override;
  // Sends close_notify once, when open; called by the owner before closing the socket.
  void shutdown();

  // Empty when the peer showed no certificate; read after a successful handshake.
  const std::string& peerFingerprint() const { return peerFingerprint_; }
  // The negotiated protocol, "TLSv1.2" or "TLSv1.3"; empty before the handshake.
  std::string protocol() const;
  // The agreed cipher suite's standard name ("TLS_AES_128_GCM_SHA256"); empty before
  // the handshake, and always empty on Windows, where Schannel does not name it here.
  std::string suite() const;
  bool isOpen() const { return open_; }
  // The handshake resumed an earlier session instead of a full exchange of certificates.
  bool resumed() const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
  const TlsCredentials& credentials_;
  bool open_ = false;
  bool closed_ = false;  // the peer ended the session or the connection gave no more
  bool broken_ = false;  // a fatal error: no close_notify may follow
  std::string peerFingerprint_;
};

}  // namespace localsend
