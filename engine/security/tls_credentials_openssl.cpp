// The credentials of the TLS channel on OpenSSL: one SSL_CTX per side.
#include "engine/security/tls_channel.h"

#include "engine/security/openssl_objects.h"

namespace localsend {

struct TlsCredentials::Context {
  std::unique_ptr<SSL_CTX, TlsContextFree> ssl;
};

SSL_CTX* sslContextOf(const TlsCredentials& credentials) {
  return credentials.context().ssl.get();
}

TlsCredentials::TlsCredentials(std::unique_ptr<Context> context, bool client, bool tls12Only)
    : context_(std::move(context)), client_(client), tls12Only_(tls12Only) {}

TlsCredentials::~TlsCredentials() = default;

namespace {

// Peers are known by their certificate's fingerprint, not by a chain: every client
// certificate is taken here, and the receiver compares fingerprints afterwards.
int acceptAnyCertificate(int, X509_STORE_CTX*) { return 1; }

constexpr unsigned char kSessionContext[] = "localsend";
constexpr std::size_t kReadAheadBytes = 64 * 1024;

}  // namespace

std::unique_ptr<TlsCredentials> acquireCredentials(const Identity& identity, bool client,
                                                   std::string* error, TlsVersions versions) {
  auto fail = [&](const char* call) {
    if (error) *error = openSslFailure(call);
    return nullptr;
  };
  std::unique_ptr<SSL_CTX, TlsContextFree> ssl(
      SSL_CTX_new(client ? TLS_client_method() : TLS_server_method()));
  if (!ssl) return fail("SSL_CTX_new");
  SSL_CTX* context = ssl.get();
  bool tls12Only = versions == TlsVersions::Tls12Only;
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, tls12Only ? TLS1_2_VERSION : TLS1_3_VERSION) != 1)
    return fail("SSL_CTX_set_min_proto_version");

  CertificateHandle certificate = certificateFromDer(identity.certificate);
  if (!certificate || SSL_CTX_use_certificate(context, certificate.get()) != 1)
    return fail("SSL_CTX_use_certificate");
  auto store = KeyStore::open(nullptr);
  KeyHandle key = store ? loadStoredKey(*store, identity.keyName) : nullptr;
  if (!key || SSL_CTX_use_PrivateKey(context, key.get()) != 1 ||
      SSL_CTX_check_private_key(context) != 1)
    return fail("SSL_CTX_use_PrivateKey");

  if (client) {
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  } else {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, acceptAnyCertificate);
    SSL_CTX_set_session_id_context(context, kSessionContext, sizeof kSessionContext - 1);
    // Every connection is new: clients never resume, so tickets would be wasted bytes.
    SSL_CTX_set_num_tickets(context, 0);
  }
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // Records are read in large gulps: one receive serves several records.
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_default_read_buffer_len(context, kReadAheadBytes);

  auto holder = std::make_unique<TlsCredentials::Context>();
  holder->ssl = std::move(ssl);
  return std::make_unique<TlsCredentials>(std::move(holder), client, tls12Only);
}

}  // namespace localsend
