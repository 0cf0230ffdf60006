// Not yet on Windows: no Schannel credential is acquired; acquireCredentials fails with that reason.
#include "engine/security/tls_channel.h"

namespace localsend {

struct TlsCredentials::Context {};

TlsCredentials::TlsCredentials(std::unique_ptr<Context> context, bool client, bool tls12Only)
    : context_(std::move(context)), client_(client), tls12Only_(tls12Only) {}

TlsCredentials::~TlsCredentials() = default;

std::unique_ptr<TlsCredentials> acquireCredentials(const Identity&, bool, std::string* error, TlsVersions) {
  if (error) *error = "TLS (Schannel) is not built for Windows yet";
  return nullptr;
}

}  // namespace localsend
