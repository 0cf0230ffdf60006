// The Windows headers of the Schannel side of the TLS channel, in the order they need,
// and the credential the channels of one side share. Included only by the TLS files.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <subauth.h>
#include <wincrypt.h>

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#ifndef SCHANNEL_USE_BLACKLISTS
#define SCHANNEL_USE_BLACKLISTS
#endif
#include <security.h>
#include <schannel.h>

#include "engine/security/tls_channel.h"

namespace localsend {

// One SSPI credential handle of the Schannel package; released with the credentials.
struct TlsCredentials::Context {
  CredHandle handle{};
  bool acquired = false;
  ~Context() {
    if (acquired) ::FreeCredentialsHandle(&handle);
  }
};

}  // namespace localsend
