/*
 * Builds the description of this device from the caller's alias, fingerprint and port, the
 * system's model word and fixed values for the rest.
 */
#include "engine/receive/own_device.h"

#include "engine/receive/receiver.h"

namespace localsend {

DeviceInfo ownDeviceInfo(const std::string& alias, const std::string& fingerprint, std::int32_t port) {
  DeviceInfo info;
  info.alias = alias;
  info.version = "2.2";
  info.deviceModel = ownDeviceModel();
  info.deviceType = "desktop";
  info.fingerprint = fingerprint;
  info.port = port == 0 ? kDefaultPort : port;
  info.protocol = "https";
  info.download = false;
  return info;
}

}  // namespace localsend
