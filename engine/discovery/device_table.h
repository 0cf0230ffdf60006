// The devices seen in the last five minutes, keyed by certificate fingerprint, with
// the rules on which sighting may overwrite which and the signature of what the rows
// show. Plain data: the discovery guards it with its mutex and hands the time in, so
// a test can run the clock at will.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/receive/device_info.h"
#include "engine/receive/receiver_timings.h"

namespace localsend {

struct Device {
  DeviceInfo info;
  std::string address;             // dotted text the device was seen at
  std::uint32_t ip = 0;            // the same, host order
  std::int32_t ifIndex = 0;        // the local network it is reached through
  std::uint32_t localAddress = 0;  // this device's address on that network
  bool verified = false;           // the fingerprint was proven by the device's certificate
  SteadyNanos firstSeen = 0;
  SteadyNanos lastSeen = 0;
};

// A device is live while now - lastSeen stays within this.
inline constexpr SteadyNanos kDeviceLife = 300 * kSecond;
inline constexpr std::size_t kMaxDevices = 64;

// The table key of a fingerprint: upper-cased, so letter case never splits a device.
std::string deviceKey(std::string_view fingerprint);

class DeviceTable {
 public:
  // Drops expired devices, then takes the sighting unless it may not overwrite what
  // is known: an unproven sighting never moves a proven device (the same address,
  // port and protocol only refresh it), and plain HTTP never replaces HTTPS. A new
  // device beyond the 64th pushes out the one seen longest ago. Gives true when the
  // sighting was taken or refreshed an entry.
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
  static bool isLive(const Device& device, SteadyNanos now) {
    return now - device.lastSeen <= kDeviceLife;
  }

  std::map<std::string, Device> devices_;
  std::string signature_;
  SteadyNanos scheduledRecheck_ = 0;
};

}  // namespace localsend
