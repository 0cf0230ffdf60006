// Multicast announcements, /register bodies and info answers: a peer's device
// description read the way discovery and the receiver read it (parseBoundedJson with
// the device-info token limit, then parseDeviceInfo). Every accepted description must
// hold to its bounds (alias 1 to 128 bytes as a shown label, fingerprint of the allowed
// characters, known device type, port 1 to 65535, http or https), and the JSON this
// device writes of it must read back to the same description, in both its forms.
//   cmake --build --preset fuzz --target device_info_fuzz   (then run it on tools/fuzz/corpus/device_info)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/device_info.h"
#include "engine/core/peer_input.h"
#include "tools/fuzz/fuzz_words.h"

namespace {

using fuzzing::check;

bool fingerprintCharacters(const std::string& text) {
  for (char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// No byte a terminal acts on: C0 controls and DEL (C1 controls are two-byte
// characters, which the shown-label check below covers).
bool noControlBytes(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool sameInfo(const localsend::DeviceInfo& a, const localsend::DeviceInfo& b) {
  return a.alias == b.alias && a.version == b.version && a.deviceModel == b.deviceModel &&
         a.deviceType == b.deviceType && a.fingerprint == b.fingerprint && a.port == b.port &&
         a.protocol == b.protocol && a.download == b.download;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::optional<base::Json> value = localsend::parseBoundedJson(body, localsend::kDeviceInfoTokenLimit);
  if (!value) return 0;
  std::optional<localsend::DeviceInfo> read = localsend::parseDeviceInfo(*value);
  if (!read) return 0;
  const localsend::DeviceInfo& info = *read;

  check(!info.alias.empty() && info.alias.size() <= 128, "alias is 1 to 128 bytes");
  check(localsend::cleanLabel(info.alias, 128) == info.alias, "alias is already a shown label");
  check(noControlBytes(info.alias) && noControlBytes(info.deviceModel), "alias and model hold no control byte");
  check(!info.fingerprint.empty() && info.fingerprint.size() <= 128 && fingerprintCharacters(info.fingerprint),
        "fingerprint is 1 to 128 of A-Z a-z 0-9 - _");
  check(info.version.size() <= 16 && localsend::cleanText(info.version, 16) == info.version,
        "version is clean UTF-8 of at most 16 bytes");
  check(info.deviceModel.size() <= 64 && localsend::cleanLabel(info.deviceModel, 64) == info.deviceModel,
        "model is a shown label of at most 64 bytes");
  check(info.deviceType == "mobile" || info.deviceType == "desktop" || info.deviceType == "web" ||
            info.deviceType == "headless" || info.deviceType == "server",
        "device type is a known one");
  check(info.port >= 1 && info.port <= 65535, "port is 1 to 65535");
  check(info.protocol == "http" || info.protocol == "https", "protocol is http or https");

  for (bool full : {true, false}) {
    const std::string written = localsend::deviceInfoJson(info, full).dump();
    std::optional<base::Json> again = localsend::parseBoundedJson(written, localsend::kDeviceInfoTokenLimit);
    check(again.has_value(), "the written description is read as JSON");
    std::optional<localsend::DeviceInfo> reread = localsend::parseDeviceInfo(*again);
    check(reread.has_value(), "the written description is accepted");
    localsend::DeviceInfo expected = info;
    if (!full) {
      expected.port = localsend::DeviceInfo{}.port;
      expected.protocol = localsend::DeviceInfo{}.protocol;
    }
    check(sameInfo(*reread, expected), "the written description reads back the same");
  }
  return 0;
}
