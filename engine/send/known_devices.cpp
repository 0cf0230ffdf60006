#include "engine/send/known_devices.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/json.h"
#include "base/small_files.h"
#include "base/text.h"

namespace localsend {
namespace {

// A peer's alias and fingerprint are bounded when they are read; an entry beyond
// these came from no peer and is not kept.
constexpr std::size_t kMostAliasBytes = 128;
constexpr std::size_t kMostFingerprintBytes = 128;

// Characters that change nothing a person sees, or change it from afar: C0 and C1
// controls, DEL, bidirectional marks and embeddings, zero-width and other invisible
// format characters, the line and paragraph separators and the byte-order mark.
bool invisible(char16_t unit) {
  // Works on single UTF-16 units. None of the ranges touches the surrogates (D800 to DFFF), so a
  // pair is never split.
  if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return true;
  if (unit == 0x061C || unit == 0x180E) return true;
  if (unit >= 0x200B && unit <= 0x200F) return true;
  if (unit >= 0x2028 && unit <= 0x202E) return true;
  if (unit >= 0x2060 && unit <= 0x206F) return true;
  return unit == 0xFEFF;
}

// Seconds since 1970 as kept in the file; 0 for anything else.
std::int64_t secondsOf(const base::Json& value) {
  if (value.isNumber() && std::isfinite(value.number) && value.number > 0 && value.number < 1e15) {
    return static_cast<std::int64_t>(value.number);
  }
  return 0;
}

std::optional<KnownDevice> entryOf(const base::Json& value) {
  const base::Json& alias = value.get("alias");
  const base::Json& fingerprint = value.get("fingerprint");
  if (!alias.isString() || !fingerprint.isString()) return std::nullopt;
  if (fingerprint.string.empty() || fingerprint.string.size() > kMostFingerprintBytes) return std::nullopt;
  if (alias.string.size() > kMostAliasBytes) return std::nullopt;
  KnownDevice entry;
  // Only an explicit true trusts: an old file, or any other value, does not.
  entry.trusted = value.get("trusted").isBool() && value.get("trusted").boolean;
  if (aliasKey(alias.string).empty() && !entry.trusted) return std::nullopt;
  entry.alias = aliasKey(alias.string).empty() ? std::string() : base::cleanUtf8(alias.string);
  entry.fingerprint = fingerprint.string;
  // Anything but an explicit false keeps the stricter rule.
  entry.https = !(value.get("https").isBool() && !value.get("https").boolean);
  entry.lastUsed = secondsOf(value.get("lastUsed"));
  if (entry.trusted) entry.trustedAt = secondsOf(value.get("trustedAt"));
  return entry;
}

std::filesystem::path fileIn(const std::filesystem::path& folder) { return folder / kKnownDevicesFileName; }

}  // namespace

// The result is for comparing, not for showing. Invisible characters go before the trim, as one at
// the edge would shield the space behind it: a space, "Living", U+200B and "Room" become
// "livingroom".
std::string aliasKey(std::string_view alias) {
  std::u16string kept;
  for (char16_t unit : base::toWide(alias)) {
    if (!invisible(unit)) kept.push_back(unit);
  }
  return base::asciiLower(base::trimSpace(base::toUtf8(kept)));
}

bool sendReachedDevice(SendOutcome::Kind kind) {
  using Kind = SendOutcome::Kind;
  // A refusal counts like a delivery, since both are answers from the device. Without a default
  // label a compiler can warn when a new kind is not sorted in here.
  switch (kind) {
    case Kind::sent:
    case Kind::textDelivered:
    case Kind::declined:
    case Kind::busy:
    case Kind::pinNotGiven:
    case Kind::tooManyPins:
    case Kind::tooSoon:
    case Kind::noRoom:
    case Kind::tooManyFiles:
      return true;
    // No answer, a failed connection or certificate, or an end that may have come
    // before any answer.
    case Kind::noAnswer:
    case Kind::unreachable:
    case Kind::wrongDevice:
    case Kind::interrupted:
    case Kind::cancelled:
    case Kind::nothingToSend:
      return false;
  }
  return false;
}

KnownDevices KnownDevices::parse(std::string_view text) {
  KnownDevices list;
  std::optional<base::Json> parsed = base::Json::parse(text);
  if (!parsed) return list;
  for (const base::Json& value : parsed->get("devices").items()) {
    std::optional<KnownDevice> entry = entryOf(value);
    if (entry) list.insert(std::move(*entry));
  }
  return list;
}

std::string KnownDevices::text() const {
  base::Json::Array devices;
  for (const KnownDevice& entry : entries_) {
    devices.push_back(base::Json::makeObject({{"alias", entry.alias},
                                              {"fingerprint", entry.fingerprint},
                                              {"https", entry.https},
                                              {"lastUsed", static_cast<long long>(entry.lastUsed)},
                                              {"trusted", entry.trusted},
                                              {"trustedAt", static_cast<long long>(entry.trustedAt)}}));
  }
  return base::Json::makeObject({{"devices", base::Json(std::move(devices))}}).dump();
}

KnownDevices KnownDevices::load(const std::filesystem::path& folder) {
  std::string text;
  if (!base::readSmallFile(fileIn(folder), kMostKnownDevicesFileBytes, &text)) return {};
  return parse(text);
}

bool KnownDevices::save(const std::filesystem::path& folder) const {
  return base::writeReplacing(fileIn(folder), text());
}

std::vector<KnownDevice>::iterator KnownDevices::find(std::string_view fingerprint) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const KnownDevice& entry) { return base::equalsNoCase(entry.fingerprint, fingerprint); });
}

void KnownDevices::insert(KnownDevice entry) {
  if (entry.fingerprint.empty()) return;
  if (auto same = find(entry.fingerprint); same != entries_.end()) entries_.erase(same);
  // Kept in order of use, so the bound drops from the front: the untrusted first,
  // since a mark the person set must not go because other devices were sent to.
  auto place = std::upper_bound(entries_.begin(), entries_.end(), entry.lastUsed,
                                [](std::int64_t at, const KnownDevice& other) { return at < other.lastUsed; });
  entries_.insert(place, std::move(entry));
  while (entries_.size() > kMostKnownDevices) {
    auto untrusted =
        std::find_if(entries_.begin(), entries_.end(), [](const KnownDevice& known) { return !known.trusted; });
    entries_.erase(untrusted != entries_.end() ? untrusted : entries_.begin());
  }
}

void KnownDevices::remember(const std::string& alias, const std::string& fingerprint, bool https, std::int64_t now) {
  KnownDevice entry{alias, fingerprint, https, now};
  if (auto same = find(fingerprint); same != entries_.end()) {
    entry.trusted = same->trusted;
    entry.trustedAt = same->trustedAt;
  }
  insert(std::move(entry));
}

bool KnownDevices::trust(const std::string& fingerprint, std::int64_t now) {
  if (fingerprint.empty()) return false;
  auto same = find(fingerprint);
  if (same == entries_.end()) {
    insert(KnownDevice{.fingerprint = fingerprint, .lastUsed = 0, .trusted = true, .trustedAt = now});
    return true;
  }
  if (same->trusted) return false;
  same->trusted = true;
  same->trustedAt = now;
  return true;
}

bool KnownDevices::distrust(std::string_view fingerprint) {
  auto same = find(fingerprint);
  if (same == entries_.end() || !same->trusted) return false;
  same->trusted = false;
  same->trustedAt = 0;
  // An entry that was only ever a trust mark has nothing left to remember.
  if (same->alias.empty()) entries_.erase(same);
  return true;
}

bool KnownDevices::trusts(std::string_view fingerprint) const {
  if (fingerprint.empty()) return false;
  const KnownDevice* entry = entryFor(fingerprint);
  return entry && entry->trusted;
}

const KnownDevice* KnownDevices::entryFor(std::string_view fingerprint) const {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const KnownDevice& entry) {
    return base::equalsNoCase(entry.fingerprint, fingerprint);
  });
  return found == entries_.end() ? nullptr : &*found;
}

KnownDeviceCheck KnownDevices::check(std::string_view alias, std::string_view fingerprint, bool https) const {
  for (const KnownDevice& entry : entries_) {
    if (!base::equalsNoCase(entry.fingerprint, fingerprint)) continue;
    // The fingerprint decides before the alias, so a renamed device is still known. Only a change
    // from https to plain is reported; the other way round counts as known.
    return entry.https && !https ? KnownDeviceCheck::plainNow : KnownDeviceCheck::known;
  }
  const std::string key = aliasKey(alias);
  if (key.empty()) return KnownDeviceCheck::unknown;
  for (const KnownDevice& entry : entries_) {
    // No entry has this fingerprint, or the first loop would have returned, so a matching name
    // here belongs to a different certificate.
    if (aliasKey(entry.alias) == key) return KnownDeviceCheck::otherFingerprint;
  }
  return KnownDeviceCheck::unknown;
}

std::vector<KnownDevice> KnownDevices::forget(std::string_view name, std::size_t minPrefix) {
  const std::string key = aliasKey(name);
  const std::string prefix = base::trimSpace(name);
  std::vector<KnownDevice> removed;
  if (key.empty()) return removed;
  auto matches = [&](const KnownDevice& entry) {
    return aliasKey(entry.alias) == key ||
           (prefix.size() >= minPrefix && base::startsWithNoCase(entry.fingerprint, prefix));
  };
  for (const KnownDevice& entry : entries_) {
    if (matches(entry)) removed.push_back(entry);
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), matches), entries_.end());
  return removed;
}

}  // namespace localsend
