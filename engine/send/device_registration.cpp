/*
 * Sends our own description to an address and turns the answer into a target for later sends.
 * HTTPS is tried first, plain HTTP only after a TLS failure. The answer must then pass the status,
 * parsing and, over HTTPS, fingerprint checks before a device is returned.
 */
#include "engine/send/device_registration.h"

#include "base/text.h"
#include "engine/core/peer_input.h"
#include "engine/core/prepare_upload.h"

namespace localsend {
namespace {

constexpr std::chrono::milliseconds kRegisterAnswerTimeout{5000};

}  // namespace

std::optional<RegisteredDevice> registerWith(const TlsCredentials* credentials, const std::string& host,
                                             std::int32_t port, const DeviceInfo& own, CancelGroup* group,
                                             std::string* error, bool* certificateMismatch) {
  *certificateMismatch = false;
  RegisteredDevice device;
  device.target.host = host;
  device.target.port = port;
  device.target.https = true;
  const std::string path = apiPath("register");
  const std::string body = deviceInfoJson(own, true).dump();
  const RequestOptions options{.path = path, .body = body, .answerTimeout = kRegisterAnswerTimeout, .group = group};
  Response response = request(credentials, device.target, options);
  // The second answer replaces the first, so the checks below judge and report only the last
  // attempt.
  if (response.tlsFailed) {
    device.target.https = false;
    response = request(credentials, device.target, options);
  }
  // Status 0 carries the request's own error text, while a 404, say, becomes "register answered
  // 404".
  if (response.status == 0) {
    *error = response.error;
    return std::nullopt;
  }
  if (response.status != 200) {
    *error = "register answered " + std::to_string(response.status);
    return std::nullopt;
  }
  std::optional<base::Json> json = parseBoundedJson(response.body, kDeviceInfoTokenLimit);
  std::optional<DeviceInfo> info = json ? parseDeviceInfo(*json) : std::nullopt;
  if (!info) {
    *error = "the device did not describe itself";
    return std::nullopt;
  }
  if (device.target.https) {
    // Only a fingerprint that the handshake showed is worth checking later sends against.
    if (!base::equalsNoCase(info->fingerprint, response.peerFingerprint)) {
      *certificateMismatch = true;
      *error = "certificate is not the device's";
      return std::nullopt;
    }
    // Taken from the handshake, not the description; the two may differ in letter case.
    device.target.fingerprint = response.peerFingerprint;
    info->protocol = "https";
  } else {
    // Nothing proved the described fingerprint here, so the target gets none.
    info->protocol = "http";
  }
  // Like the protocol, the port is what was actually reached, whatever the device claimed.
  info->port = port;
  device.info = *info;
  return device;
}

}  // namespace localsend
