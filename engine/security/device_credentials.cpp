/*
 * Loads the identity first, as both TLS sides are made from it, and returns nothing as soon as one
 * step fails.
 */
#include "engine/security/device_credentials.h"

namespace localsend {

std::optional<DeviceCredentials> loadDeviceCredentials(const std::filesystem::path& folder, std::string* error) {
  std::optional<Identity> identity = loadOrCreateIdentity(folder, error);
  if (!identity) return std::nullopt;
  DeviceCredentials credentials;
  credentials.server = acquireCredentials(*identity, false, error);
  if (!credentials.server) return std::nullopt;
  credentials.client = acquireCredentials(*identity, true, error);
  if (!credentials.client) return std::nullopt;
  // Moved only now, since both acquireCredentials calls above read it.
  credentials.identity = std::move(*identity);
  return credentials;
}

}  // namespace localsend
