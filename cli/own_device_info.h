// What ferrolan-cli says about itself to other devices: a desktop Linux device of
// protocol version "2.2" with this user's certificate. Every command describes itself
// through this one function.
#pragma once

#include <cstdint>
#include <string>

#include "engine/receive/device_info.h"

namespace ferrolan_cli {

localsend::DeviceInfo ownDeviceInfo(const std::string& alias, const std::string& fingerprint,
                                    std::int32_t port = 53317);

}  // namespace ferrolan_cli
