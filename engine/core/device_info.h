// The LocalSend device description: what a device says about itself in register
// bodies, info answers, announcements and prepare-upload requests, read from a
// peer with every string bounded and written in its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "engine/core/port.h"

namespace localsend {

struct DeviceInfo {
  std::string alias;        // 1 to 128 bytes once read from a peer
  std::string version;      // at most 16 bytes; this device sends "2.2"
  std::string deviceModel;  // at most 64 bytes
  std::string deviceType;   // "mobile", "desktop", "web", "headless" or "server"
  std::string fingerprint;  // 1 to 128 of A-Z a-z 0-9 - _
  std::int32_t port = kDefaultPort;
  std::string protocol = "https";  // "http" or "https"
  bool download = false;
};

// None unless value is an object with a usable alias and a well-formed fingerprint;
// every other member falls back to its default when missing or odd.
std::optional<DeviceInfo> parseDeviceInfo(const base::Json& value);

// full adds "port" and "protocol" (register requests, announcements, prepare-upload
// requests); the register and info answers leave them out.
base::Json deviceInfoJson(const DeviceInfo& info, bool full);

}  // namespace localsend
