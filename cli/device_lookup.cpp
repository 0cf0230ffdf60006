/*
 * Matches what a user typed for a device against a list of devices, and words the errors for when
 * that does not settle on one to send to. The pickers copy every match in list order and leave it
 * to the caller to insist on a single one. The text builders share described, so a device reads
 * the same in each message, with its alias and fingerprint passed through shownName.
 */
#include "cli/device_lookup.h"

#include "cli/display_text.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

std::string described(const localsend::Device& device) {
  // A fingerprint shorter than kFingerprintShown, even an empty one, is taken whole: substr only
  // throws when the start lies past the end.
  return "\"" + shownName(device.info.alias) + "\" at " + device.address + " (fingerprint " +
         shownName(device.info.fingerprint.substr(0, kFingerprintShown)) + ")";
}

// The fingerprints remembered for the device's name, or for its fingerprint.
std::string rememberedFingerprints(const localsend::Device& device, localsend::KnownDeviceCheck check,
                                   const localsend::KnownDevices& known) {
  std::string listed;
  const std::string key = localsend::aliasKey(device.info.alias);
  for (const localsend::KnownDevice& entry : known.entries()) {
    // With plainNow the device still gives the remembered fingerprint, so entries are found by
    // that. Otherwise the fingerprint is what differs, and only the name's key leads to the old
    // entries.
    const bool same = check == localsend::KnownDeviceCheck::plainNow
                          ? base::equalsNoCase(entry.fingerprint, device.info.fingerprint)
                          : localsend::aliasKey(entry.alias) == key;
    if (!same) continue;
    if (!listed.empty()) listed += ", ";
    listed += shownName(entry.fingerprint.substr(0, kFingerprintShown));
  }
  return listed;
}

}  // namespace

std::vector<localsend::Device> withFingerprintPrefix(const std::vector<localsend::Device>& devices,
                                                     const std::string& prefix) {
  std::vector<localsend::Device> picked;
  for (const localsend::Device& device : devices) {
    // Unlike devicesNamed, this sets no least length: one letter is enough, and a blank prefix
    // matches every device.
    if (base::startsWithNoCase(device.info.fingerprint, base::trimSpace(prefix))) picked.push_back(device);
  }
  return picked;
}

bool pickedByAlias(const localsend::Device& device, const std::string& name) {
  // Both sides are trimmed, so a device that announces its name with stray spaces can still be
  // picked by typing the name alone.
  return base::equalsNoCase(base::trimSpace(device.info.alias), base::trimSpace(name));
}

std::string notTheKnownDeviceText(const localsend::Device& device, localsend::KnownDeviceCheck check,
                                  const localsend::KnownDevices& known) {
  const std::string remembered = rememberedFingerprints(device, check, known);
  const std::string fingerprint = shownName(device.info.fingerprint.substr(0, kFingerprintShown));
  if (check == localsend::KnownDeviceCheck::plainNow) {
    return described(device) +
           " now offers only plain HTTP, but it proved its certificate over HTTPS when it was sent to before; "
           "another device may be claiming its fingerprint, so nothing was sent. If LocalSend there really "
           "was switched to plain HTTP, run \"ferrolan-cli forget " +
           fingerprint + "\" and send again";
  }
  // remembered can join several entries, as in "aaaa1111, bbbb2222". Its first kFingerprintShown
  // characters are then "aaaa1111", so the command shown names one entry and not the whole list.
  return described(device) + " is not the device sent to under that name before (fingerprint " + remembered +
         "); it may be another device using the name, so nothing was sent. If it is the one you mean (set up "
         "again, say), send with --fingerprint " +
         fingerprint + ", or run \"ferrolan-cli forget " + remembered.substr(0, kFingerprintShown) +
         "\" to forget the old one";
}

std::vector<localsend::Device> devicesNamed(const std::vector<localsend::Device>& devices, const std::string& name) {
  const std::string wanted = base::trimSpace(name);
  std::vector<localsend::Device> picked;
  // Without this, a blank name would pick the devices whose own alias is blank.
  if (wanted.empty()) return picked;
  for (const localsend::Device& device : devices) {
    // "ab1" is compared with names only, while "ab12" also picks a fingerprint starting "AB12". A
    // device matching both ways is still added once.
    bool byFingerprint =
        wanted.size() >= kShortestFingerprintPrefix && base::startsWithNoCase(device.info.fingerprint, wanted);
    if (pickedByAlias(device, wanted) || byFingerprint) picked.push_back(device);
  }
  return picked;
}

std::string noneWithFingerprintText(const std::string& name, const std::string& prefix,
                                    const std::vector<localsend::Device>& named) {
  std::string text = "no device named \"" + shownName(name) + "\" has a fingerprint beginning with \"" +
                     shownName(prefix) + "\"; devices of that name:";
  for (const localsend::Device& device : named) text += "\n  " + described(device);
  return text;
}

// REQUIRES: picked does not hold exactly one device, as any list that is not empty is worded as
// several.
std::string notOneDeviceText(const std::string& name, const std::vector<localsend::Device>& picked,
                             const std::vector<localsend::Device>& seen, int seconds) {
  std::string text;
  const std::vector<localsend::Device>* listed = &picked;
  if (picked.empty()) {
    text = "no device named \"" + shownName(name) + "\" (or with a fingerprint beginning so) answered in " +
           std::to_string(seconds) + " s";
    // Returns early so that no "devices seen:" heading stands over an empty list.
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
