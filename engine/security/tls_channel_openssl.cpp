// The TLS channel and its socket BIO on OpenSSL.
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/security/hash.h"
#include "engine/security/openssl_objects.h"
#include "engine/security/tls_channel.h"

namespace localsend {

// What the channel's socket BIO works on: the socket and, while the channel writes,
// the records OpenSSL made for it. A record holds 16 KiB at most, and sent one by one
// (with TCP_NODELAY) each would be a system call and packets of its own; gathered, one
// send carries up to kGatherBytes (one read-ahead of a receiver like ours). On loopback
// that takes about a tenth off a large upload's sending thread, for one copy in memory;
// gathering more took more off the sender but put the cost on the receiving thread,
// which then handles larger bursts of segments itself.
struct OpenSslSocketLink {
  int socket = -1;
  bool gathering = false;
  std::vector<char> gathered;
};

namespace {

constexpr std::size_t kGatherBytes = 64 * 1024;

// The channel's own socket BIO: sends never raise SIGPIPE when the peer is gone, and
// a failed or timed-out receive is final (no retry), so OpenSSL reports it at once.
OpenSslSocketLink& linkOf(BIO* bio) { return *static_cast<OpenSslSocketLink*>(BIO_get_data(bio)); }

bool sendAll(int socket, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Sends what was gathered; false when the connection failed (the bytes are dropped
// then, as the session cannot go on).
bool sendGathered(OpenSslSocketLink& link) {
  bool sent = sendAll(link.socket, link.gathered.data(), link.gathered.size());
  link.gathered.clear();
  return sent;
}

int bioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  OpenSslSocketLink& link = linkOf(bio);
  if (link.gathering) {
    // Room for a whole gathering at once, taken only by channels that write that much.
    if (link.gathered.size() + static_cast<std::size_t>(length) > link.gathered.capacity() &&
        link.gathered.size() + static_cast<std::size_t>(length) > SSL3_RT_MAX_PACKET_SIZE)
      link.gathered.reserve(kGatherBytes + SSL3_RT_MAX_PACKET_SIZE);
    link.gathered.insert(link.gathered.end(), data, data + length);
    if (link.gathered.size() >= kGatherBytes && !sendGathered(link)) return -1;
    return length;
  }
  for (;;) {
    ssize_t sent = ::send(link.socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    return static_cast<int>(sent);
  }
}

int bioRead(BIO* bio, char* buffer, int capacity) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    ssize_t got = ::recv(linkOf(bio).socket, buffer, static_cast<std::size_t>(capacity), 0);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<int>(got);
  }
}

long bioControl(BIO* bio, int command, long, void*) {
  if (command != BIO_CTRL_FLUSH) return 0;
  return linkOf(bio).gathered.empty() || sendGathered(linkOf(bio)) ? 1 : 0;
}

int bioCreate(BIO* bio) {
  // BIO_read and BIO_write refuse a BIO that is not marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* socketMethod() {
  // Made on first use, by one thread even when several arrive together, and then shared by the
  // BIOs of all channels, so it is not freed with any of them.
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "localsend socket");
    if (made == nullptr || BIO_meth_set_write(made, bioWrite) != 1 || BIO_meth_set_read(made, bioRead) != 1 ||
        BIO_meth_set_ctrl(made, bioControl) != 1 || BIO_meth_set_create(made, bioCreate) != 1)
      throw std::bad_alloc();
    return made;
  }();
  return method;
}

// OpenSSL 3 reports a connection that ends without close_notify as this error
// rather than as a failed system call; both mean the peer went away.
bool peerWentAway(int code) {
  if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_ZERO_RETURN) return true;
  // Only peeks, so that handshake() can still put the error in its text; the callers empty the
  // queue afterwards.
  return code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

}  // namespace

struct TlsChannel::Session {
  SSL* ssl = nullptr;
  OpenSslSocketLink link;
  std::string resumeKey;  // the device this client session may be resumed for
  // This body runs before the members are destroyed, so the resumeKey that the SSL's app data
  // points to still exists while SSL_free works.
  ~Session() { SSL_free(ssl); }
};

TlsChannel::TlsChannel(SocketHandle socket, const TlsCredentials& credentials, std::string resumeKey)
    : session_(std::make_unique<Session>()), credentials_(credentials) {
  session_->ssl = SSL_new(sslContextOf(credentials));
  BIO* bio = BIO_new(socketMethod());
  if (session_->ssl == nullptr || bio == nullptr) {
    BIO_free(bio);
    throw std::bad_alloc();
  }
  session_->link.socket = static_cast<int>(socket);
  BIO_set_data(bio, &session_->link);
  SSL_set_bio(session_->ssl, bio, bio);
  if (credentials.client() && !resumeKey.empty()) {
    session_->resumeKey = std::move(resumeKey);
    SSL_set_app_data(session_->ssl, &session_->resumeKey);
    if (SSL_SESSION* remembered = rememberedSession(credentials, session_->resumeKey)) {
      SSL_set_session(session_->ssl, remembered);
      SSL_SESSION_free(remembered);
    }
  }
}

TlsChannel::~TlsChannel() = default;

bool TlsChannel::handshake(std::string* error) {
  SSL* ssl = session_->ssl;
  bool client = credentials_.client();
  int result = client ? SSL_connect(ssl) : SSL_accept(ssl);
  if (result != 1) {
    // Must come before any other OpenSSL call on this thread, because it also looks at the
    // thread's error queue.
    int code = SSL_get_error(ssl, result);
    broken_ = true;
    if (error) {
      if (peerWentAway(code))
        *error = "the connection closed during the handshake";
      else if (code == SSL_ERROR_SSL)
        *error = statusText(client ? "SSL_connect" : "SSL_accept", ERR_peek_last_error());
      else
        *error = statusText(client ? "SSL_connect" : "SSL_accept", static_cast<unsigned long>(code));
    }
    // Emptied only after the text was made from it. An entry left behind could make SSL_get_error
    // misjudge a later call on this thread, even one for another channel.
    ERR_clear_error();
    return false;
  }
  // The certificate is only lent by the SSL and is not freed here. With der null, i2d_X509
  // allocates the buffer, which is ours to free.
  if (X509* peer = SSL_get0_peer_certificate(ssl)) {
    unsigned char* der = nullptr;
    int size = i2d_X509(peer, &der);
    if (size > 0)
      peerFingerprint_ =
          sha256Hex(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)));
    OPENSSL_free(der);
  }
  open_ = true;
  return true;
}

bool TlsChannel::resumed() const { return open_ && SSL_session_reused(session_->ssl) == 1; }

std::int32_t TlsChannel::read(void* buffer, std::int32_t capacity) {
  if (!open_ || capacity <= 0) return -1;
  if (closed_) return 0;
  std::size_t got = 0;
  if (SSL_read_ex(session_->ssl, buffer, static_cast<std::size_t>(capacity), &got) == 1)
    return static_cast<std::int32_t>(got);
  int code = SSL_get_error(session_->ssl, 0);
  bool ended = peerWentAway(code);
  ERR_clear_error();
  // Only a close_notify from the peer leaves the session fit to send ours. A connection that just
  // ends gives the reader 0 as well, but sets broken_, so shutdown() stays silent.
  if (code != SSL_ERROR_ZERO_RETURN) broken_ = true;
  if (ended) {
    closed_ = true;
    return 0;
  }
  return -1;
}

bool TlsChannel::write(const void* data, std::uint64_t length) {
  if (!open_ || closed_ || broken_) return false;
  // Pieces below INT_MAX keep every count in OpenSSL's range.
  constexpr std::uint64_t kPiece = 1u << 30;
  const char* next = static_cast<const char*>(data);
  OpenSslSocketLink& link = session_->link;
  link.gathering = true;
  bool sentAll = true;
  while (length > 0 && sentAll) {
    std::size_t piece = static_cast<std::size_t>(length < kPiece ? length : kPiece);
    std::size_t sent = 0;
    sentAll = SSL_write_ex(session_->ssl, next, piece, &sent) == 1;
    next += sent;
    length -= sent;
  }
  link.gathering = false;
  // What was gathered goes out before the caller waits for an answer to it.
  if (sentAll && !link.gathered.empty()) sentAll = sendGathered(link);
  if (!sentAll) {
    link.gathered.clear();
    broken_ = true;
    ERR_clear_error();
  }
  return sentAll;
}

void TlsChannel::shutdown() {
  if (!open_) return;
  // Cleared first, so that a second call does nothing and later reads and writes are refused. The
  // peer's own close_notify is not waited for.
  open_ = false;
  // After a fatal error OpenSSL must not send close_notify; the session just ends.
  if (!broken_ && SSL_shutdown(session_->ssl) < 0) ERR_clear_error();
}

// After shutdown() the version is still given only if the peer had ended the session before it.
std::string TlsChannel::protocol() const { return open_ || closed_ ? SSL_get_version(session_->ssl) : ""; }

std::string TlsChannel::suite() const {
  const SSL_CIPHER* cipher = open_ || closed_ ? SSL_get_current_cipher(session_->ssl) : nullptr;
  return cipher ? SSL_CIPHER_standard_name(cipher) : "";
}

void releaseThreadTlsState() { OPENSSL_thread_stop(); }

}  // namespace localsend
