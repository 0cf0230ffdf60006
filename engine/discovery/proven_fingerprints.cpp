/*
 * Stores devices in a map by key, with an age limit and a size bound. Writing a new key into a
 * full map first makes room, while rewriting a known key removes nothing. Looking up hides an
 * entry that is too old but leaves it stored, so the size can include expired ones.
 */
#include "engine/discovery/proven_fingerprints.h"

#include <algorithm>

namespace localsend {

void ProvenFingerprints::note(const std::string& key, const Device& device, SteadyNanos now) {
  auto found = proven_.find(key);
  if (found == proven_.end() && proven_.size() >= kMaxProvenFingerprints) {
    std::erase_if(proven_, [now](const auto& entry) { return now - entry.second.lastSeen > kProvenLife; });
    if (proven_.size() >= kMaxProvenFingerprints) {
      auto oldest = std::min_element(proven_.begin(), proven_.end(), [](const auto& a, const auto& b) {
        return a.second.lastSeen < b.second.lastSeen;
      });
      proven_.erase(oldest);
    }
  }
  Device& kept = proven_[key];
  kept = device;
  // Set after the copy, which would otherwise put the device's own lastSeen in its place.
  kept.lastSeen = now;
}

// The pointer leads into the map, so a later note can change or remove what it points to.
const Device* ProvenFingerprints::find(const std::string& key, SteadyNanos now) const {
  auto found = proven_.find(key);
  if (found == proven_.end() || now - found->second.lastSeen > kProvenLife) return nullptr;
  return &found->second;
}

}  // namespace localsend
