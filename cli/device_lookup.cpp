#include "cli/device_lookup.h"

#include "cli/display_text.h"
#include "sdk/text.h"

namespace ferrolan_cli {
namespace {

constexpr std::size_t kFingerprintShown = 8;

std::string described(const localsend::Device& device) {
  return "\"" + shownName(device.info.alias) + "\" at " + device.address + " (fingerprint " +
         shownName(device.info.fingerprint.substr(0, kFingerprintShown)) + ")";
}

}  // namespace

std::vector<localsend::Device> devicesNamed(const std::vector<localsend::Device>& devices,
                                            const std::string& name) {
  const std::string wanted = rendalo::trimSpace(name);
  std::vector<localsend::Device> picked;
  if (wanted.empty()) return picked;
  for (const localsend::Device& device : devices) {
    const std::string& fingerprint = device.info.fingerprint;
    bool byName = rendalo::equalsNoCase(rendalo::trimSpace(device.info.alias), wanted);
    bool byFingerprint = wanted.size() >= kShortestFingerprintPrefix && wanted.size() <= fingerprint.size() &&
                         rendalo::equalsNoCase(std::string_view(fingerprint).substr(0, wanted.size()), wanted);
    if (byName || byFingerprint) picked.push_back(device);
  }
  return picked;
}

std::string notOneDeviceText(const std::string& name, const std::vector<localsend::Device>& picked,
                             const std::vector<localsend::Device>& seen, int seconds) {
  std::string text;
  const std::vector<localsend::Device>* listed = &picked;
  if (picked.empty()) {
    text = "no device named \"" + shownName(name) + "\" (or with a fingerprint beginning so) answered in " +
           std::to_string(seconds) + " s";
    if (seen.empty()) return text + "; no device answered at all";
    text += "; devices seen:";
    listed = &seen;
  } else {
    text = "\"" + shownName(name) + "\" names " + std::to_string(picked.size()) +
           " devices; give more of a fingerprint or an address:";
  }
  for (const localsend::Device& device : *listed) text += "\n  " + described(device);
  return text;
}

}  // namespace ferrolan_cli
