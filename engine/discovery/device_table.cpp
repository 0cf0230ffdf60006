#include "engine/discovery/device_table.h"

#include <algorithm>
#include <utility>

namespace localsend {

std::string deviceKey(std::string_view fingerprint) {
  std::string key(fingerprint);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

void DeviceTable::removeExpired(SteadyNanos now) {
  std::erase_if(devices_, [now](const auto& entry) { return !isLive(entry.second, now); });
}

bool DeviceTable::remember(Device device, SteadyNanos now) {
  removeExpired(now);
  device.lastSeen = now;
  std::string key = deviceKey(device.info.fingerprint);
  auto found = devices_.find(key);
  if (found == devices_.end()) {
    if (devices_.size() >= kMaxDevices) {
      // min_element keeps the first of equals, which is the first in key order.
      auto oldest = std::min_element(devices_.begin(), devices_.end(), [](const auto& a, const auto& b) {
        return a.second.lastSeen < b.second.lastSeen;
      });
      devices_.erase(oldest);
    }
    device.firstSeen = now;
    devices_.emplace(std::move(key), std::move(device));
    return true;
  }

  Device& old = found->second;
  if (!device.verified) {
    if (old.verified) {
      // An unproven sighting only refreshes a proven device seen at the same place.
      if (device.address != old.address || device.info.port != old.info.port ||
          device.info.protocol != old.info.protocol)
        return false;
      old.lastSeen = now;
      return true;
    }
    if (old.info.protocol != "http" && device.info.protocol == "http") return false;
  }
  device.firstSeen = old.firstSeen;
  old = std::move(device);
  return true;
}

std::vector<Device> DeviceTable::live(SteadyNanos now) const {
  std::vector<Device> result;
  for (const auto& [key, device] : devices_)
    if (isLive(device, now)) result.push_back(device);
  std::stable_sort(result.begin(), result.end(), [](const Device& a, const Device& b) {
    if (a.firstSeen != b.firstSeen) return a.firstSeen < b.firstSeen;
    return a.info.alias < b.info.alias;
  });
  return result;
}

std::optional<Device> DeviceTable::find(std::string_view fingerprint, SteadyNanos now) const {
  auto found = devices_.find(deviceKey(fingerprint));
  if (found == devices_.end() || !isLive(found->second, now)) return std::nullopt;
  return found->second;
}

bool DeviceTable::updateSignature(SteadyNanos now) {
  std::string signature;
  for (const auto& [key, device] : devices_) {
    if (!isLive(device, now)) continue;
    for (const std::string* field : {&key, &device.info.alias, &device.address, &device.info.deviceType}) {
      signature += *field;
      signature += '\x1F';
    }
    signature += device.info.deviceModel;
    signature += '\x1E';
  }
  if (signature == signature_) return false;
  signature_ = std::move(signature);
  return true;
}

SteadyNanos DeviceTable::nextRecheck() {
  if (devices_.empty()) return 0;
  SteadyNanos oldest = devices_.begin()->second.lastSeen;
  for (const auto& [key, device] : devices_) oldest = std::min(oldest, device.lastSeen);
  SteadyNanos due = oldest + kDeviceLife + kSecond;
  if (scheduledRecheck_ != 0 && scheduledRecheck_ <= due) return 0;
  scheduledRecheck_ = due;
  return due;
}

}  // namespace localsend
