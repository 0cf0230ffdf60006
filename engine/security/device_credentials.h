// This device's identity together with the two TLS credentials made from it: the
// server side for the receiver, the client side for the discovery and every send.
// The plug-in makes them once at engine start, ferrolan-cli once per command.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"

namespace localsend {

struct DeviceCredentials {
  Identity identity;
  std::unique_ptr<TlsCredentials> server;
  // Shared: each send job keeps the client side alive while it runs.
  std::shared_ptr<const TlsCredentials> client;
};

// Loads or makes the identity kept in folder, then the server and the client side;
// nothing, with error set to the failing step's reason, when one of them fails.
std::optional<DeviceCredentials> loadDeviceCredentials(const std::filesystem::path& folder, std::string* error);

}  // namespace localsend
