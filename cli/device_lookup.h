// Which device a name given to "ferrolan-cli send" means: a device whose name is it
// (letter case aside) or whose certificate fingerprint begins with it. Exactly one
// must answer to it; otherwise the user is told which devices there are. A device
// the name was sent to before must still be the one remembered (known_devices.h).
#pragma once

#include <string>
#include <vector>

#include "engine/discovery/device_table.h"
#include "engine/send/known_devices.h"

namespace ferrolan_cli {

// A fingerprint prefix must be at least this long, so that a short name never picks
// a device by chance.
inline constexpr std::size_t kShortestFingerprintPrefix = 4;
// How much of a fingerprint the device lists and messages show.
inline constexpr std::size_t kFingerprintShown = 8;
// Where a line tells one device with room to spare (a list, the receiver's start).
inline constexpr std::size_t kFingerprintListed = 16;

// The devices the name picks, in the order given.
std::vector<localsend::Device> devicesNamed(const std::vector<localsend::Device>& devices, const std::string& name);

// The devices whose fingerprint begins with prefix (letter case aside).
std::vector<localsend::Device> withFingerprintPrefix(const std::vector<localsend::Device>& devices,
                                                     const std::string& prefix);

// True when the device was picked by its name rather than by its fingerprint.
bool pickedByAlias(const localsend::Device& device, const std::string& name);

// Why a send to the device is refused after the known-device check gave otherFingerprint
// or plainNow, with what was remembered and how to go on (--fingerprint, or forget).
std::string notTheKnownDeviceText(const localsend::Device& device, localsend::KnownDeviceCheck check,
                                  const localsend::KnownDevices& known);

// The error for a name whose devices all have fingerprints that do not begin with prefix.
std::string noneWithFingerprintText(const std::string& name, const std::string& prefix,
                                    const std::vector<localsend::Device>& named);

// The error for a name that picked none or several of the devices seen in a search
// of the given seconds, listing the candidates (the ones picked, else all seen).
std::string notOneDeviceText(const std::string& name, const std::vector<localsend::Device>& picked,
                             const std::vector<localsend::Device>& seen, int seconds);

}  // namespace ferrolan_cli
