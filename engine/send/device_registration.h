// Learning who is at an address before sending there without a discovery: register
// with the device (as a discovery answer does) and take its description and the
// certificate fingerprint it proved. Used by the command-line sender.
#pragma once

#include <optional>
#include <string>

#include "engine/core/device_info.h"
#include "engine/send/http_client.h"

namespace localsend {

struct RegisteredDevice {
  DeviceInfo info;  // as the device described itself
  Target target;    // how to send to it: https with the proven fingerprint, or plain http
};

// Registers with host:port over HTTPS; a device that serves no TLS there is asked over
// plain HTTP. None with error set when no usable description came; certificateMismatch
// is set when the description named another certificate than the one shown.
std::optional<RegisteredDevice> registerWith(const TlsCredentials* credentials, const std::string& host,
                                             std::int32_t port, const DeviceInfo& own, CancelGroup* group,
                                             std::string* error, bool* certificateMismatch);

}  // namespace localsend
