// The TLS channel on Schannel through SSPI: AcceptSecurityContext or InitializeSecurityContextW
// for the handshake, EncryptMessage and DecryptMessage for records, ApplyControlToken for
// close_notify. The channel sends and receives on the socket itself.
#include <algorithm>
#include <cstring>

#include "engine/security/hash.h"
#include "engine/security/schannel_credentials_win.h"
#include "engine/security/status_text.h"

namespace localsend {

namespace {

// The server asks the client for its certificate (mutual authentication).
constexpr ULONG kServerRequirements = ASC_REQ_MUTUAL_AUTH | ASC_REQ_REPLAY_DETECT | ASC_REQ_SEQUENCE_DETECT |
                                      ASC_REQ_CONFIDENTIALITY | ASC_REQ_ALLOCATE_MEMORY | ASC_REQ_EXTENDED_ERROR |
                                      ASC_REQ_STREAM;
constexpr ULONG kClientRequirements = ISC_REQ_REPLAY_DETECT | ISC_REQ_SEQUENCE_DETECT | ISC_REQ_CONFIDENTIALITY |
                                      ISC_REQ_USE_SUPPLIED_CREDS | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_EXTENDED_ERROR |
                                      ISC_REQ_STREAM;
static_assert(kServerRequirements == 0x1811E && kClientRequirements == 0xC19C);

constexpr std::size_t kReceiveBytes = 32768;
constexpr std::size_t kSendPiece = 0x100000;
constexpr int kMostHandshakeSteps = 64;
constexpr const char* kClosedDuringHandshake = "the connection closed during the handshake";

// Sends all bytes in pieces of at most 1 MiB; false once a send gives 0 or less.
bool sendAll(SocketHandle socket, const char* data, std::size_t length) {
  while (length > 0) {
    int piece = static_cast<int>(std::min(length, kSendPiece));
    int sent = ::send(static_cast<SOCKET>(socket), data, piece, 0);
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool handshakeGoesOn(SECURITY_STATUS status) {
  return status == SEC_I_CONTINUE_NEEDED || status == SEC_I_INCOMPLETE_CREDENTIALS;
}

}  // namespace

struct TlsChannel::Session {
  SocketHandle socket;
  CredHandle* credential;
  bool client;
  CtxtHandle context{};
  bool contextMade = false;
  SecPkgContext_StreamSizes sizes{};
  std::string incoming;  // received bytes not yet taken by the handshake or decryption
  std::string plain;     // decrypted bytes; those before readPos were read
  std::size_t readPos = 0;
  std::string protocol;
  bool resumed = false;

  ~Session() {
    if (contextMade) ::DeleteSecurityContext(&context);
  }

  // One receive of at most 32768 bytes onto incoming; false when it gives nothing.
  bool receive() {
    const std::size_t had = incoming.size();
    incoming.resize(had + kReceiveBytes);
    int got = ::recv(static_cast<SOCKET>(socket), incoming.data() + had, static_cast<int>(kReceiveBytes), 0);
    incoming.resize(had + static_cast<std::size_t>(std::max(got, 0)));
    return got > 0;
  }

  // One handshake step over incoming, or without input (the client's first step, and
  // the step after SCHANNEL_SHUTDOWN that makes close_notify). Sends the token the
  // package made and keeps in incoming only the bytes of the next record.
  SECURITY_STATUS step(bool withInput) {
    SecBuffer input[2] = {
        {static_cast<ULONG>(incoming.size()), SECBUFFER_TOKEN, incoming.empty() ? nullptr : incoming.data()},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inputList{SECBUFFER_VERSION, 2, input};
    SecBuffer output[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
    SecBufferDesc outputList{SECBUFFER_VERSION, 2, output};
    CtxtHandle* existing = contextMade ? &context : nullptr;
    ULONG attributes = 0;
    TimeStamp expiry{};
    SECURITY_STATUS status =
        client ? ::InitializeSecurityContextW(credential, existing, nullptr, kClientRequirements, 0, 0,
                                              withInput ? &inputList : nullptr, 0, &context, &outputList, &attributes,
                                              &expiry)
               : ::AcceptSecurityContext(credential, existing, withInput ? &inputList : nullptr, kServerRequirements, 0,
                                         &context, &outputList, &attributes, &expiry);
    const bool tokenMade = output[0].cbBuffer != 0 && output[0].pvBuffer != nullptr;
    if (status == SEC_E_OK || handshakeGoesOn(status) || (FAILED(status) && tokenMade)) contextMade = true;
    if (tokenMade) sendAll(socket, static_cast<const char*>(output[0].pvBuffer), output[0].cbBuffer);
    for (SecBuffer& made : output)
      if (made.pvBuffer != nullptr) ::FreeContextBuffer(made.pvBuffer);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return status;
    if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer != 0 && input[1].cbBuffer <= incoming.size())
      incoming.erase(0, incoming.size() - input[1].cbBuffer);
    else if (status == SEC_E_OK || handshakeGoesOn(status))
      incoming.clear();
    return status;
  }

  // Decrypts records until new plaintext arrives: true then. False when the session
  // ended (closed set), on a decryption error, or when a post-handshake step failed.
  bool decryptMore(bool* closed) {
    for (;;) {
      if (incoming.empty() && !receive()) {
        *closed = true;
        return false;
      }
      SecBuffer buffers[4];
      SECURITY_STATUS status;
      for (;;) {
        buffers[0] = {static_cast<ULONG>(incoming.size()), SECBUFFER_DATA, incoming.data()};
        for (int i = 1; i < 4; ++i) buffers[i] = {0, SECBUFFER_EMPTY, nullptr};
        SecBufferDesc list{SECBUFFER_VERSION, 4, buffers};
        status = ::DecryptMessage(&context, &list, 0, nullptr);
        if (status != SEC_E_INCOMPLETE_MESSAGE) break;
        if (!receive()) {
          *closed = true;
          return false;
        }
      }
      if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) return false;
      // The buffers point into incoming: take what they hold before incoming changes.
      bool dataCame = false;
      std::string extra;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.cbBuffer == 0 || buffer.pvBuffer == nullptr) continue;
        if (buffer.BufferType == SECBUFFER_DATA) {
          plain.erase(0, readPos);
          readPos = 0;
          plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
          dataCame = true;
        } else if (buffer.BufferType == SECBUFFER_EXTRA) {
          extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        }
      }
      incoming = std::move(extra);
      if (status == SEC_I_CONTEXT_EXPIRED) {
        *closed = true;
        return dataCame;
      }
      if (status == SEC_I_RENEGOTIATE) {
        SECURITY_STATUS again = step(true);
        if (again != SEC_E_OK && again != SEC_I_CONTINUE_NEEDED) return false;
      }
      if (dataCame) return true;
    }
  }

  // What the finished handshake agreed: protocol, resumption and record sizes (the
  // status of the query for the sizes, without which no record can be made).
  SECURITY_STATUS learnSession() {
    SecPkgContext_ConnectionInfo connection{};
    if (::QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO, &connection) == SEC_E_OK) {
      if (connection.dwProtocol & SP_PROT_TLS1_3)
        protocol = "TLSv1.3";
      else if (connection.dwProtocol & SP_PROT_TLS1_2)
        protocol = "TLSv1.2";
    }
    SecPkgContext_SessionInfo session{};
    if (::QueryContextAttributesW(&context, SECPKG_ATTR_SESSION_INFO, &session) == SEC_E_OK)
      resumed = (session.dwFlags & SSL_SESSION_RECONNECT) != 0;
    return ::QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes);
  }
};

TlsChannel::TlsChannel(SocketHandle socket, const TlsCredentials& credentials, std::string)
    : session_(std::make_unique<Session>()), credentials_(credentials) {
  session_->socket = socket;
  session_->credential = &credentials.context().handle;
  session_->client = credentials.client();
}

TlsChannel::~TlsChannel() = default;

bool TlsChannel::handshake(std::string* error) {
  Session& session = *session_;
  const char* call = session.client ? "InitializeSecurityContext" : "AcceptSecurityContext";
  auto fail = [&](const std::string& reason) {
    broken_ = true;
    if (error) *error = reason;
    return false;
  };
  if (session.client) {
    SECURITY_STATUS status = session.step(false);  // the ClientHello
    if (status != SEC_I_CONTINUE_NEEDED) return fail(statusText(call, static_cast<unsigned long>(status)));
  }
  for (int steps = 0;;) {
    if (session.incoming.empty() && !session.receive()) return fail(kClosedDuringHandshake);
    SECURITY_STATUS status = session.step(true);
    if (status == SEC_E_OK) break;
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (!session.receive()) return fail(kClosedDuringHandshake);
      status = SEC_I_CONTINUE_NEEDED;
    }
    if (!handshakeGoesOn(status)) return fail(statusText(call, static_cast<unsigned long>(status)));
    if (++steps >= kMostHandshakeSteps) return fail("the handshake did not end");
  }
  PCCERT_CONTEXT peer = nullptr;
  if (::QueryContextAttributesW(&session.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &peer) == SEC_E_OK &&
      peer != nullptr) {
    peerFingerprint_ =
        sha256Hex(std::string_view(reinterpret_cast<const char*>(peer->pbCertEncoded), peer->cbCertEncoded));
    ::CertFreeCertificateContext(peer);
  }
  SECURITY_STATUS learned = session.learnSession();
  if (learned != SEC_E_OK) return fail(statusText("QueryContextAttributes", static_cast<unsigned long>(learned)));
  // Bytes of the first record that came with the last handshake message stay in
  // incoming for the first read.
  open_ = true;
  return true;
}

bool TlsChannel::resumed() const { return open_ && session_->resumed; }

std::int32_t TlsChannel::read(void* buffer, std::int32_t capacity) {
  if (!open_ || capacity <= 0) return -1;
  Session& session = *session_;
  if (session.readPos >= session.plain.size()) {
    session.plain.clear();
    session.readPos = 0;
    // After the peer's close_notify nothing more comes: no receive may wait for it.
    if (closed_) return 0;
    if (!session.decryptMore(&closed_)) return closed_ ? 0 : -1;
  }
  const std::size_t count = std::min(static_cast<std::size_t>(capacity), session.plain.size() - session.readPos);
  std::memcpy(buffer, session.plain.data() + session.readPos, count);
  session.readPos += count;
  return static_cast<std::int32_t>(count);
}

bool TlsChannel::write(const void* data, std::uint64_t length) {
  if (!open_ || closed_) return false;
  Session& session = *session_;
  const SecPkgContext_StreamSizes& sizes = session.sizes;
  if (length == 0) return true;
  std::string work(std::size_t{sizes.cbHeader} + sizes.cbTrailer + sizes.cbMaximumMessage, '\0');
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<std::uint64_t>(length, sizes.cbMaximumMessage));
    char* header = work.data();
    std::memcpy(header + sizes.cbHeader, next, piece);
    SecBuffer buffers[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, header},
                            {piece, SECBUFFER_DATA, header + sizes.cbHeader},
                            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, header + sizes.cbHeader + piece},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc list{SECBUFFER_VERSION, 4, buffers};
    if (FAILED(::EncryptMessage(&session.context, 0, &list, 0))) return false;
    const std::size_t record = std::size_t{buffers[0].cbBuffer} + buffers[1].cbBuffer + buffers[2].cbBuffer;
    if (!sendAll(session.socket, header, record)) return false;
    next += piece;
    length -= piece;
  }
  return true;
}

void TlsChannel::shutdown() {
  Session& session = *session_;
  if (!session.contextMade || !open_) return;
  DWORD token = SCHANNEL_SHUTDOWN;
  SecBuffer buffer{sizeof token, SECBUFFER_TOKEN, &token};
  SecBufferDesc list{SECBUFFER_VERSION, 1, &buffer};
  if (FAILED(::ApplyControlToken(&session.context, &list))) return;
  // A step without input makes the close_notify alert and sends it.
  session.incoming.clear();
  session.step(false);
  open_ = false;
}

std::string TlsChannel::protocol() const { return open_ || closed_ ? session_->protocol : ""; }

// Schannel keeps the system's order of suites and names the one agreed only on
// systems newer than the headers this is built with.
std::string TlsChannel::suite() const { return ""; }

// Schannel keeps nothing per thread.
void releaseThreadTlsState() {}

}  // namespace localsend
