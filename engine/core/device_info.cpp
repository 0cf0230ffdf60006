/*
 * Reads a peer's JSON description into a DeviceInfo and writes one back out. Reading is strict
 * about the alias and the fingerprint, without which there is no result, and lenient about the
 * rest, where an odd value gives way to a default.
 */
#include "engine/core/device_info.h"

#include <cmath>

#include "engine/core/peer_input.h"

namespace localsend {
namespace {

bool wellFormedFingerprint(const std::string& text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool knownDeviceType(const std::string& type) {
  return type == "mobile" || type == "desktop" || type == "web" || type == "headless" || type == "server";
}

}  // namespace

std::optional<DeviceInfo> parseDeviceInfo(const base::Json& value) {
  if (!value.isObject()) return std::nullopt;
  DeviceInfo info;
  // Emptiness is tested after cleaning, so an alias of which cleaning leaves nothing is refused
  // too.
  info.alias = cleanLabel(value.get("alias").str(), 128);
  if (info.alias.empty()) return std::nullopt;
  info.fingerprint = value.get("fingerprint").str();
  // The fingerprint is refused rather than cleaned, because an altered one would no longer
  // identify the same device.
  if (!wellFormedFingerprint(info.fingerprint)) return std::nullopt;
  info.version = cleanText(value.get("version").str(), 16);
  info.deviceModel = cleanLabel(value.get("deviceModel").str(), 64);
  const std::string& type = value.get("deviceType").str();
  info.deviceType = knownDeviceType(type) ? type : "desktop";
  const base::Json& port = value.get("port");
  // The range is tested before the cast, since converting a double that does not fit an integer is
  // undefined. 8080.5, 0 and 70000 all end up as the default port.
  bool usablePort =
      port.isNumber() && std::floor(port.number) == port.number && port.number >= 1 && port.number <= 65535;
  info.port = usablePort ? static_cast<std::int32_t>(port.number) : kDefaultPort;
  // Only the exact text "http" selects plain HTTP; a missing or unknown value means "https".
  info.protocol = value.get("protocol").str() == "http" ? "http" : "https";
  const base::Json& download = value.get("download");
  info.download = download.isBool() && download.boolean;
  return info;
}

base::Json deviceInfoJson(const DeviceInfo& info, bool full) {
  base::Json json = base::Json::makeObject({
      {"alias", info.alias},
      {"version", info.version},
      {"deviceModel", info.deviceModel},
      {"deviceType", info.deviceType},
      {"fingerprint", info.fingerprint},
      {"download", info.download},
  });
  if (full) {
    json.set("port", info.port);
    json.set("protocol", info.protocol);
  }
  return json;
}

}  // namespace localsend
