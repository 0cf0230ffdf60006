// Which remembered device "ferrolan-cli trust add|remove NAME|FINGERPRINT" means, and
// the decision "receive --accept-trusted" makes of a sender. Identity is the
// certificate's fingerprint: a name only finds a device that was remembered under it,
// since names are chosen by the devices themselves.
#pragma once

#include <optional>
#include <string>

#include "engine/receive/receiver_records.h"
#include "engine/send/known_devices.h"

namespace ferrolan_cli {

// A fingerprint prefix that picks a remembered device must be at least this long.
inline constexpr std::size_t kShortestTrustPrefix = 8;
// The length of a whole fingerprint: SHA-256 in hexadecimal.
inline constexpr std::size_t kFingerprintLength = 64;

struct TrustLookup {
  bool onlyTrusted = false;  // remove: only the trusted entries are candidates
  bool allowUnseen = false;  // add: a whole fingerprint need not have been seen
};

// The fingerprint the words mean: a whole 64-hex fingerprint (letter case aside; when
// unseen only with allowUnseen, given back in capitals), or exactly one entry whose
// name is it (as aliasKey compares) or whose fingerprint begins with it (at least
// kShortestTrustPrefix hex digits). None with the sentence to print, which lists the
// candidates when several answer.
std::optional<std::string> trustTarget(const localsend::KnownDevices& known, const std::string& given,
                                       TrustLookup lookup, std::string* error);

// True when the offer's sender may send without being asked: it showed a certificate,
// its body claims that certificate's fingerprint, and that fingerprint is trusted.
bool offerTrusted(const localsend::KnownDevices& known, const localsend::Offer& offer);

}  // namespace ferrolan_cli
