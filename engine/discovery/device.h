// One device as the discovery knows it: what it said of itself, where it was seen,
// whether its certificate proved its fingerprint, and when. Kept by the device table
// and by the memory of proven fingerprints; handed to the plug-in and the CLI by copy.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/device_info.h"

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

// Whether two sightings come from the same place: address, port and protocol.
inline bool samePlace(const Device& a, const Device& b) {
  return a.address == b.address && a.info.port == b.info.port && a.info.protocol == b.info.protocol;
}

}  // namespace localsend
