/*
 * Keeps a bounded list of devices, one entry per fingerprint, ordered from least to most recently
 * used, and stores it as JSON. load() goes through parse(), which hands each acceptable entry to
 * remember(), so stored entries meet the same rules on duplicates, order and size as new ones.
 * check() and forget() both compare aliases by their aliasKey. Changes stay in memory until save()
 * is called.
 */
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

// An empty prefix would match every text. forget() rules that out by returning early when the key
// is empty.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return prefix.size() <= text.size() && base::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::optional<KnownDevice> entryOf(const base::Json& value) {
  const base::Json& alias = value.get("alias");
  const base::Json& fingerprint = value.get("fingerprint");
  const base::Json& lastUsed = value.get("lastUsed");
  if (!alias.isString() || !fingerprint.isString()) return std::nullopt;
  // An alias with nothing visible in it has an empty key and could never be matched by name, so
  // the entry is refused.
  if (aliasKey(alias.string).empty() || alias.string.size() > kMostAliasBytes) return std::nullopt;
  if (fingerprint.string.empty() || fingerprint.string.size() > kMostFingerprintBytes) return std::nullopt;
  KnownDevice entry;
  entry.alias = base::cleanUtf8(alias.string);
  entry.fingerprint = fingerprint.string;
  // Anything but an explicit false keeps the stricter rule.
  entry.https = !(value.get("https").isBool() && !value.get("https").boolean);
  // The range is tested before the cast, because converting a double that does not fit in 64 bits
  // is undefined. A bad time does not cost the entry: only the time is left unset.
  if (lastUsed.isNumber() && std::isfinite(lastUsed.number) && lastUsed.number > 0 && lastUsed.number < 1e15) {
    entry.lastUsed = static_cast<std::int64_t>(lastUsed.number);
  }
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
    // The order in the file does not matter, as remember() sorts by lastUsed. Of two entries with
    // the same fingerprint the later one in the file wins, even with an older time.
    if (entry) list.remember(entry->alias, entry->fingerprint, entry->https, entry->lastUsed);
  }
  return list;
}

std::string KnownDevices::text() const {
  base::Json::Array devices;
  for (const KnownDevice& entry : entries_) {
    devices.push_back(base::Json::makeObject({{"alias", entry.alias},
                                              {"fingerprint", entry.fingerprint},
                                              {"https", entry.https},
                                              {"lastUsed", static_cast<long long>(entry.lastUsed)}}));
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

void KnownDevices::remember(const std::string& alias, const std::string& fingerprint, bool https, std::int64_t now) {
  if (fingerprint.empty()) return;
  auto same = std::find_if(entries_.begin(), entries_.end(), [&](const KnownDevice& entry) {
    return base::equalsNoCase(entry.fingerprint, fingerprint);
  });
  // Alias, https and time are all replaced, so check() has to run before this call: afterwards the
  // new values are the known ones.
  if (same != entries_.end()) entries_.erase(same);
  KnownDevice entry{alias, fingerprint, https, now};
  // Kept in order of use, so the bound drops from the front.
  auto place = std::upper_bound(entries_.begin(), entries_.end(), now,
                                [](std::int64_t at, const KnownDevice& other) { return at < other.lastUsed; });
  // The binary search relies on the list being sorted, which holds because entries are inserted
  // only here. Equal times go behind those already there: among 10, 20 and 30 a new 20 lands
  // third. In a full list an entry older than all others lands in front and is dropped at once.
  entries_.insert(place, std::move(entry));
  while (entries_.size() > kMostKnownDevices) entries_.erase(entries_.begin());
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
    // The name may be an alias or the start of a fingerprint. minPrefix keeps a short text from
    // removing many devices: with 8, "ab" is compared as an alias only.
    return aliasKey(entry.alias) == key || (prefix.size() >= minPrefix && startsWithNoCase(entry.fingerprint, prefix));
  };
  // Copied out first, because remove_if leaves unspecified values behind the entries it keeps.
  for (const KnownDevice& entry : entries_) {
    if (matches(entry)) removed.push_back(entry);
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), matches), entries_.end());
  return removed;
}

}  // namespace localsend
