// Which device a name given to "ferrolan-cli send" means: a device whose name is it
// (letter case aside) or whose certificate fingerprint begins with it. Exactly one
// must answer to it; otherwise the user is told which devices there are.
#pragma once

#include <string>
#include <vector>

#include "engine/discovery/device_table.h"

namespace ferrolan_cli {

// A fingerprint prefix must be at least this long, so that a short name never picks
// a device by chance.
inline constexpr std::size_t kShortestFingerprintPrefix = 4;

// The devices the name picks, in the order given.
std::vector<localsend::Device> devicesNamed(const std::vector<localsend::Device>& devices,
                                            const std::string& name);

// The error for a name that picked none or several of the devices seen in a search
// of the given seconds, listing the candidates (the ones picked, else all seen).
std::string notOneDeviceText(const std::string& name, const std::vector<localsend::Device>& picked,
                             const std::vector<localsend::Device>& seen, int seconds);

}  // namespace ferrolan_cli
