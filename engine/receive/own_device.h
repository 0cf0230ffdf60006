// This device as other devices see it: a desktop of protocol version "2.2" with this
// system's model word, reached over HTTPS. The plug-in and ferrolan-cli describe
// themselves through this one function.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/device_info.h"

namespace localsend {

// port 0 (not listening) is described as the first port.
DeviceInfo ownDeviceInfo(const std::string& alias, const std::string& fingerprint, std::int32_t port);

// The model word of this system ("Linux" here).
const char* ownDeviceModel();

}  // namespace localsend
