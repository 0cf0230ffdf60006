// The devices whose certificate proved their fingerprint lately, kept after they left
// the device table (expired, or pushed out by other proven devices): while one is
// remembered, an unproven sighting that claims its fingerprint is worth no more than
// it would be with the proven entry still listed, so a device that went quiet cannot
// be taken over by whoever names its fingerprint meanwhile. Bounded: the last 256 for
// 30 minutes after they were last seen. Plain data under the discovery's mutex; the
// time is handed in.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "engine/discovery/device.h"

namespace localsend {

inline constexpr std::size_t kMaxProvenFingerprints = 256;
inline constexpr SteadyNanos kProvenLife = 30 * 60 * kSecond;

class ProvenFingerprints {
 public:
  // Keeps the proven device under its table key, as last seen at now. Past the bound,
  // what expired goes first, then the one seen longest ago.
  void note(const std::string& key, const Device& device, SteadyNanos now);
  // The proven device under key while now - its last sighting stays within 30 minutes.
  const Device* find(const std::string& key, SteadyNanos now) const;
  std::size_t size() const { return proven_.size(); }

 private:
  std::map<std::string, Device> proven_;  // lastSeen: when it was last seen proven
};

}  // namespace localsend
