// Not yet on Windows: no Schannel session; every handshake fails with that reason and a channel never opens.
#include "engine/security/tls_channel.h"

namespace localsend {

struct TlsChannel::Session {};

TlsChannel::TlsChannel(SocketHandle, const TlsCredentials& credentials, std::string)
    : session_(std::make_unique<Session>()), credentials_(credentials) {}

TlsChannel::~TlsChannel() = default;

bool TlsChannel::handshake(std::string* error) {
  broken_ = true;
  if (error) *error = "TLS (Schannel) is not built for Windows yet";
  return false;
}

bool TlsChannel::resumed() const { return false; }

std::int32_t TlsChannel::read(void*, std::int32_t) { return -1; }

bool TlsChannel::write(const void*, std::uint64_t) { return false; }

void TlsChannel::shutdown() { open_ = false; }

std::string TlsChannel::protocol() const { return ""; }

}  // namespace localsend
