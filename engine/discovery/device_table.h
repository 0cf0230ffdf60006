// The devices seen in the last five minutes, keyed by certificate fingerprint, with
// the rules on which sighting may overwrite which, the memory of fingerprints proven
// lately, and the signature of what the rows show. Plain data: the discovery guards it
// with its mutex and hands the time in, so a test can run the clock at will.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/discovery/device.h"
#include "engine/discovery/proven_fingerprints.h"

namespace localsend {

// A device is live while now - lastSeen stays within this.
inline constexpr SteadyNanos kDeviceLife = 300 * kSecond;
inline constexpr std::size_t kMaxDevices = 64;

// The table key of a fingerprint: upper-cased, so letter case never splits a device.
std::string deviceKey(std::string_view fingerprint);

class DeviceTable {
 public:
  // Drops expired devices, then takes the sighting unless it may not overwrite what
  // is known: an unproven sighting never moves a proven device (the same address,
  // port and protocol only refresh it), and plain HTTP never replaces HTTPS. A
  // fingerprint proven in the last 30 minutes counts as listed and proven even when
  // its entry is gone: an unproven sighting of it elsewhere is ignored, and one at the
  // proven place brings the proven entry back. A new device beyond the 64th pushes out
  // the unproven one seen longest ago; only a proven newcomer may push out a proven
  // device, so an unproven newcomer is dropped when every entry is proven. Gives true
  // when the sighting was taken or refreshed an entry.
  bool remember(Device device, SteadyNanos now);
  void removeExpired(SteadyNanos now);

  // The live devices by firstSeen, then alias (byte order).
  std::vector<Device> live(SteadyNanos now) const;
  std::optional<Device> find(std::string_view fingerprint, SteadyNanos now) const;
  std::size_t size() const { return devices_.size(); }

  // True when what the rows show of the live devices (key, alias, address, type,
  // model) changed since the last call; port, version and times do not count.
  bool updateSignature(SteadyNanos now);

  // When the next expiry check should run: the oldest sighting's end plus a second.
  // Gives 0 when the table is empty or an earlier-or-equal check is already
  // scheduled; otherwise records the time as scheduled and gives it.
  SteadyNanos nextRecheck();
  void clearScheduledRecheck() { scheduledRecheck_ = 0; }

 private:
  static bool isLive(const Device& device, SteadyNanos now) { return now - device.lastSeen <= kDeviceLife; }

  // Makes room for one more device; false when only proven devices could go and the
  // newcomer is unproven.
  bool makeRoom(bool forProven);

  std::map<std::string, Device> devices_;
  ProvenFingerprints proven_;
  std::string signature_;
  SteadyNanos scheduledRecheck_ = 0;
};

}  // namespace localsend
