/*
 * Keeps the devices seen lately, one entry per fingerprint, and decides which sightings may change
 * it. A sighting first clears expired entries, then either adds a device, making room if the table
 * is full, or updates the one listed. Proven devices take precedence throughout: an unproven
 * sighting can refresh one but not rewrite it, and proven_ carries that protection on after an
 * entry has left the table. The readers test liveness themselves, so an expired entry not yet
 * removed does not show.
 */
#include "engine/discovery/device_table.h"

#include <algorithm>
#include <utility>

namespace localsend {

// Letters a to z are raised so that "ab12" and "AB12" share one entry; lookups must build their
// key here too.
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
  // Must come before the lookup: a device that returns after expiring is then treated as new, with
  // a new firstSeen.
  removeExpired(now);
  device.lastSeen = now;
  std::string key = deviceKey(device.info.fingerprint);
  auto found = devices_.find(key);
  if (found == devices_.end()) {
    if (!device.verified) {
      // A fingerprint proven lately is treated as still listed and proven: only a
      // sighting at the proven place counts, and it brings the proven entry back.
      if (const Device* proven = proven_.find(key, now)) {
        if (!samePlace(device, *proven) || device.info.protocol == "http") return false;
        // The proven record replaces the sighting as a whole, so an alias or model from the
        // unproven sighting does not get in. From here on the device's own verified flag decides
        // how room is made.
        device = *proven;
        device.lastSeen = now;
      }
    }
    // Only a new entry can push another out; updating a listed device leaves the table's size as
    // it is.
    if (devices_.size() >= kMaxDevices && !makeRoom(device.verified)) return false;
    device.firstSeen = now;
    // Noted before the emplace, which moves both key and device away.
    if (device.verified) proven_.note(key, device, now);
    devices_.emplace(std::move(key), std::move(device));
    return true;
  }

  Device& old = found->second;
  if (!device.verified) {
    if (old.verified) {
      // An unproven sighting only refreshes a proven device seen at the same place.
      if (!samePlace(device, old)) return false;
      old.lastSeen = now;
      proven_.note(key, old, now);
      return true;
    }
    // Among unproven sightings, one over http does not replace an entry that has another protocol.
    if (old.info.protocol != "http" && device.info.protocol == "http") return false;
  }
  // firstSeen is carried over so that an update does not move the device in the order live
  // returns.
  device.firstSeen = old.firstSeen;
  old = std::move(device);
  if (old.verified) proven_.note(key, old, now);
  return true;
}

bool DeviceTable::makeRoom(bool forProven) {
  // The unproven device seen longest ago goes first; min_element keeps the first of
  // equals, which is the first in key order.
  auto seenEarlier = [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; };
  auto oldest = devices_.end();
  // Proven entries are skipped, so with a proven device last seen at 5 and unproven ones at 8 and
  // 9, the one at 8 goes.
  for (auto entry = devices_.begin(); entry != devices_.end(); ++entry)
    if (!entry->second.verified && (oldest == devices_.end() || seenEarlier(*entry, *oldest))) oldest = entry;
  if (oldest == devices_.end()) {
    // Only proven devices are left: an unproven newcomer never pushes one out.
    if (!forProven) return false;
    oldest = std::min_element(devices_.begin(), devices_.end(), seenEarlier);
  }
  devices_.erase(oldest);
  return true;
}

std::vector<Device> DeviceTable::live(SteadyNanos now) const {
  std::vector<Device> result;
  for (const auto& [key, device] : devices_)
    if (isLive(device, now)) result.push_back(device);
  // Longest known first, then by alias; the stable sort leaves full ties in key order.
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

// Joins the fields of the live devices into one text and compares it with the last. lastSeen is
// not part of it, so a mere refresh reports no change, while a device that expires does.
bool DeviceTable::updateSignature(SteadyNanos now) {
  std::string signature;
  for (const auto& [key, device] : devices_) {
    if (!isLive(device, now)) continue;
    for (const std::string* field : {&key, &device.info.alias, &device.address, &device.info.deviceType}) {
      signature += *field;
      // The separator keeps neighbouring fields apart: alias "ab" with address "c" must not read
      // like "a" with "bc".
      signature += '\x1F';
    }
    signature += device.info.deviceModel;
    signature += '\x1E';
  }
  if (signature == signature_) return false;
  signature_ = std::move(signature);
  return true;
}

// Gives the time at which the table should be looked at again, or 0 when no new recheck is needed:
// the table is empty, or one is already set for no later than that.
SteadyNanos DeviceTable::nextRecheck() {
  if (devices_.empty()) return 0;
  SteadyNanos oldest = devices_.begin()->second.lastSeen;
  for (const auto& [key, device] : devices_) oldest = std::min(oldest, device.lastSeen);
  // One second past the life of the device seen longest ago, so the recheck does not land right on
  // the boundary.
  SteadyNanos due = oldest + kDeviceLife + kSecond;
  if (scheduledRecheck_ != 0 && scheduledRecheck_ <= due) return 0;
  scheduledRecheck_ = due;
  return due;
}

}  // namespace localsend
