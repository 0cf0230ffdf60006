// The devices a person sent to, remembered like SSH's known hosts: alias, certificate
// fingerprint, whether the device was reached over HTTPS, and when it was last used.
// "ferrolan-cli send" refuses a name that now answers with another fingerprint, or a
// device that fell back to plain HTTP; the plug-in marks such a device row as new.
// A device may also be marked trusted ("ferrolan-cli trust"), which lets it send to
// "ferrolan-cli receive --accept-trusted" without being asked. One
// small file in each program's data folder; plain data, so callers guard it and hand
// the time in (seconds since 1970, UTC, since it outlives the process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/send/send_outcome.h"

namespace localsend {

struct KnownDevice {
  std::string alias;
  std::string fingerprint;
  bool https = true;           // the device proved its certificate when it was sent to
  std::int64_t lastUsed = 0;   // seconds since 1970 (UTC); 0: never sent to
  bool trusted = false;        // may send here without being asked
  std::int64_t trustedAt = 0;  // seconds since 1970 (UTC) when it was marked
};

inline constexpr std::size_t kMostKnownDevices = 256;
inline constexpr std::uint64_t kMostKnownDevicesFileBytes = 256 * 1024;
inline constexpr const char* kKnownDevicesFileName = "known-devices.json";

// What the list says about a device seen now.
enum class KnownDeviceCheck : std::int32_t {
  unknown = 0,           // neither its fingerprint nor its alias was sent to
  known = 1,             // its fingerprint was sent to, over the same or a safer protocol
  otherFingerprint = 2,  // its alias was sent to, but with another fingerprint
  plainNow = 3,          // its fingerprint was sent to over HTTPS and it now offers plain HTTP
};

// The alias as names are compared: invisible format characters, bidirectional and
// other controls left out, spaces at the ends trimmed, ASCII letters lower-cased, so
// "Legit\u200Bpeer" and "LEGIT PEER " compare equal to "Legit peer".
std::string aliasKey(std::string_view alias);

// True for the ends of a send that only come after the device answered its
// prepare-upload request (so an HTTPS device had shown the expected certificate).
bool sendReachedDevice(SendOutcome::Kind kind);

class KnownDevices {
 public:
  // {"devices":[{"alias":..,"fingerprint":..,"https":..,"lastUsed":..,"trusted":..,
  // "trustedAt":..},...]}; an entry without "trusted" (written before the mark
  // existed) is not trusted. Entries without a usable fingerprint, or without a usable
  // alias unless trusted (a device trusted by its fingerprint before it was ever
  // seen), are left out, as are those beyond the bound; malformed or hostile text
  // gives an empty list.
  static KnownDevices parse(std::string_view text);
  std::string text() const;

  // The list in the folder's file: empty when it is missing, unreadable, too large or
  // malformed.
  static KnownDevices load(const std::filesystem::path& folder);
  // Replaces the file (never torn); false when it could not be written.
  bool save(const std::filesystem::path& folder) const;

  // Records a send to the device: the entry of its fingerprint (letter case aside)
  // takes the alias, the protocol and now, and keeps its trust; a new one beyond the
  // bound pushes out the untrusted one used longest ago (a trusted one only when
  // every entry is trusted).
  void remember(const std::string& alias, const std::string& fingerprint, bool https, std::int64_t now);
  KnownDeviceCheck check(std::string_view alias, std::string_view fingerprint, bool https) const;
  // Removes every entry whose alias is name (as aliasKey compares) or whose
  // fingerprint begins with it (at least minPrefix characters, letter case aside);
  // gives the removed ones.
  std::vector<KnownDevice> forget(std::string_view name, std::size_t minPrefix);

  // Marks the entry of the fingerprint (letter case aside) trusted since now, adding
  // an entry without an alias when there is none; false when it already was.
  bool trust(const std::string& fingerprint, std::int64_t now);
  // Takes the mark off the entry of the fingerprint, which stays known; false when it
  // had none.
  bool distrust(std::string_view fingerprint);
  // True only for a fingerprint (letter case aside) of an entry marked trusted.
  bool trusts(std::string_view fingerprint) const;
  // The entry of the fingerprint (letter case aside), or null.
  const KnownDevice* entryFor(std::string_view fingerprint) const;

  // Oldest use first.
  const std::vector<KnownDevice>& entries() const { return entries_; }

 private:
  // Puts the entry in its place by lastUsed, replacing the one of its fingerprint.
  void insert(KnownDevice entry);
  std::vector<KnownDevice>::iterator find(std::string_view fingerprint);

  std::vector<KnownDevice> entries_;
};

}  // namespace localsend
