// The credentials of the TLS channel on OpenSSL: one SSL_CTX per side.
#include "engine/security/tls_channel.h"

#include <map>
#include <mutex>

#include "engine/security/openssl_objects.h"

namespace localsend {

struct TlsCredentials::Context {
  std::unique_ptr<SSL_CTX, TlsContextFree> ssl;

  // Client side: the last session per device (address, port and expected fingerprint),
  // so the next request to it resumes instead of signing a full handshake again. A
  // resumed session keeps the certificate the device proved, so its fingerprint is
  // checked as on any connection.
  std::mutex sessionsLock;
  std::map<std::string, SSL_SESSION*> sessions;

  ~Context() {
    for (auto& [key, session] : sessions) SSL_SESSION_free(session);
  }
};

SSL_CTX* sslContextOf(const TlsCredentials& credentials) { return credentials.context().ssl.get(); }

TlsCredentials::TlsCredentials(std::unique_ptr<Context> context, bool client, bool tls12Only)
    : context_(std::move(context)), client_(client), tls12Only_(tls12Only) {}

TlsCredentials::~TlsCredentials() = default;

namespace {

// Peers are known by their certificate's fingerprint, not by a chain: every
// certificate is taken as it is, and its users compare fingerprints afterwards. Taken
// here in place of OpenSSL's chain check, which would build a chain and search the
// (empty) store on every full handshake only for its verdict to be ignored. The
// peer's proof that it holds the certificate's key is checked by the handshake itself.
int acceptAnyChain(X509_STORE_CTX*, void*) { return 1; }

constexpr unsigned char kSessionContext[] = "localsend";
constexpr std::size_t kRememberedSessions = 64;
// Server side: sessions a sender may resume, newest kept. Each holds the client
// certificate it proved (a few KiB); a flood of connections only pushes older ones out.
constexpr long kServerSessions = 256;

// Called by OpenSSL on the client when the server hands out a session (a ticket).
int rememberNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* key = static_cast<const std::string*>(SSL_get_app_data(ssl));
  auto* context = static_cast<TlsCredentials::Context*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (key == nullptr || key->empty() || context == nullptr || !SSL_SESSION_is_resumable(session)) return 0;
  std::lock_guard<std::mutex> hold(context->sessionsLock);
  if (context->sessions.size() >= kRememberedSessions && !context->sessions.count(*key)) {
    for (auto& [name, old] : context->sessions) SSL_SESSION_free(old);
    context->sessions.clear();
  }
  SSL_SESSION*& slot = context->sessions[*key];
  if (slot != nullptr) SSL_SESSION_free(slot);
  slot = session;
  return 1;  // the reference is ours now
}

constexpr std::size_t kReadAheadBytes = 64 * 1024;

// AES-128-GCM first (kTls13Suites): with AES instructions it decrypts about half again as fast as
// AES-256-GCM, and the connection's thread spends most of a large upload on it. Both
// sides offer this order and the server keeps to its own, so a peer that prefers
// another suite still gets one it offers. In TLS 1.2 the rest of the library's
// defaults follow, in the library's order, for older peers ("DEFAULT" itself may
// only begin a list, so its definition stands here).
constexpr char kTls12Suites[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "ALL:!COMPLEMENTOFDEFAULT:!eNULL";

}  // namespace

SSL_SESSION* rememberedSession(const TlsCredentials& credentials, const std::string& key) {
  TlsCredentials::Context& context = credentials.context();
  std::lock_guard<std::mutex> hold(context.sessionsLock);
  auto found = context.sessions.find(key);
  if (found == context.sessions.end()) return nullptr;
  SSL_SESSION_up_ref(found->second);
  return found->second;
}

std::unique_ptr<TlsCredentials> acquireCredentials(const Identity& identity, bool client, std::string* error,
                                                   TlsVersions versions, TlsSuites suites) {
  auto fail = [&](const char* call) {
    if (error) *error = openSslFailure(call);
    return nullptr;
  };
  std::unique_ptr<SSL_CTX, TlsContextFree> ssl(SSL_CTX_new(client ? TLS_client_method() : TLS_server_method()));
  if (!ssl) return fail("SSL_CTX_new");
  SSL_CTX* context = ssl.get();
  bool tls12Only = versions == TlsVersions::tls12Only;
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, tls12Only ? TLS1_2_VERSION : TLS1_3_VERSION) != 1)
    return fail("SSL_CTX_set_min_proto_version");
  if (suites == TlsSuites::ours) {
    if (SSL_CTX_set_ciphersuites(context, kTls13Suites) != 1 || SSL_CTX_set_cipher_list(context, kTls12Suites) != 1)
      return fail("SSL_CTX_set_ciphersuites");
    if (!client) SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
  }

  CertificateHandle certificate = certificateFromDer(identity.certificate);
  if (!certificate || SSL_CTX_use_certificate(context, certificate.get()) != 1) return fail("SSL_CTX_use_certificate");
  auto store = KeyStore::open(nullptr);
  KeyHandle key = store ? loadStoredKey(*store, identity.keyName) : nullptr;
  if (!key || SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1)
    return fail("SSL_CTX_use_PrivateKey");

  auto holder = std::make_unique<TlsCredentials::Context>();
  SSL_CTX_set_cert_verify_callback(context, acceptAnyChain, nullptr);
  if (client) {
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, rememberNewSession);
    SSL_CTX_set_app_data(context, holder.get());
  } else {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_id_context(context, kSessionContext, sizeof kSessionContext - 1);
    // One ticket per connection: a sender's next request to us resumes with it. The
    // ticket only names a session kept here, with the client certificate it proved:
    // a sealed ticket carrying the session would be opened, its certificate decoded
    // and a new one sealed again on every connection.
    SSL_CTX_set_num_tickets(context, 1);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(context, kServerSessions);
  }
  // Records are read in large gulps: one receive serves several records.
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_default_read_buffer_len(context, kReadAheadBytes);

  holder->ssl = std::move(ssl);
  return std::make_unique<TlsCredentials>(std::move(holder), client, tls12Only);
}

}  // namespace localsend
