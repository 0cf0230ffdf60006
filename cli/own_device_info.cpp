/*
 * Fills a device record with the caller's alias, fingerprint and port plus fixed values; fields
 * not set here keep what default construction gives them.
 */
#include "cli/own_device_info.h"

namespace ferrolan_cli {

localsend::DeviceInfo ownDeviceInfo(const std::string& alias, const std::string& fingerprint,
                                    std::int32_t port) {
  localsend::DeviceInfo info;
  info.alias = alias;
  info.version = "2.2";
  info.deviceModel = "Linux";
  info.deviceType = "desktop";
  info.fingerprint = fingerprint;
  info.port = port;
  return info;
}

}  // namespace ferrolan_cli
