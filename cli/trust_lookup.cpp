/*
 * Decides which one device a typed name or fingerprint means, and whether an offer comes from a
 * trusted device. trustTarget gathers the remembered entries that fit and answers only when
 * exactly one does, or when a whole fingerprint without an entry is allowed; otherwise it fills in
 * the error. offerTrusted goes by fingerprint alone, so a name helps to pick a device but not to
 * let one send.
 */
#include "cli/trust_lookup.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "cli/device_lookup.h"
#include "cli/display_text.h"

namespace ferrolan_cli {
namespace {

// all_of is true for an empty text, hence the separate check.
bool allHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return base::hexDigitValue(c) >= 0; });
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Begins with a line break, so each candidate gets its own line when appended to the error.
std::string candidate(const localsend::KnownDevice& entry) {
  const std::string name = entry.alias.empty() ? "(never seen)" : "\"" + shownName(entry.alias) + "\"";
  return "\n  " + name + " (fingerprint " + shownName(entry.fingerprint.substr(0, kFingerprintShown)) + ")";
}

}  // namespace

std::optional<std::string> trustTarget(const localsend::KnownDevices& known, const std::string& given,
                                       TrustLookup lookup, std::string* error) {
  const std::string words = base::trimSpace(given);
  if (words.empty()) {
    *error = "give a device's name or fingerprint";
    return std::nullopt;
  }
  const bool whole = words.size() == kFingerprintLength && allHex(words);
  // Hex words are still tried as a name too: "deadbeef" can fit one entry's alias and another's
  // fingerprint, and then counts as ambiguous.
  const bool prefix = words.size() >= kShortestTrustPrefix && allHex(words);
  const std::string key = localsend::aliasKey(words);
  std::vector<const localsend::KnownDevice*> picked;
  for (const localsend::KnownDevice& entry : known.entries()) {
    if (lookup.onlyTrusted && !entry.trusted) continue;
    // Empty keys would equal each other, so entries without a name are kept out of the comparison.
    const bool byName = !key.empty() && !entry.alias.empty() && localsend::aliasKey(entry.alias) == key;
    const bool byFingerprint = whole ? base::equalsNoCase(entry.fingerprint, words)
                                     : prefix && base::startsWithNoCase(entry.fingerprint, words);
    if (byName || byFingerprint) picked.push_back(&entry);
  }
  if (picked.size() == 1) return picked.front()->fingerprint;
  // Upper case gives the same result however the digits were typed.
  if (picked.empty() && whole && lookup.allowUnseen) return upper(words);
  if (picked.empty()) {
    *error = "no " + std::string(lookup.onlyTrusted ? "trusted" : "remembered") + " device is named \"" +
             shownName(words) + "\" or has a fingerprint beginning so (at least " +
             std::to_string(kShortestTrustPrefix) + " hex digits)";
    if (lookup.allowUnseen) *error += "; a device never sent to is trusted by its whole fingerprint (64 hex digits)";
    return std::nullopt;
  }
  *error =
      "\"" + shownName(words) + "\" names " + std::to_string(picked.size()) + " devices; give more of a fingerprint:";
  for (const localsend::KnownDevice* entry : picked) *error += candidate(*entry);
  return std::nullopt;
}

// An offer without a certificate is refused first; otherwise an empty certificate and an empty
// claimed fingerprint would agree.
bool offerTrusted(const localsend::KnownDevices& known, const localsend::Offer& offer) {
  // The certificate is what the connection proved; the body's claim must be the same
  // device, or a copy of a trusted device's name and fingerprint would pass.
  return !offer.certificate.empty() && base::equalsNoCase(offer.certificate, offer.sender.fingerprint) &&
         known.trusts(offer.certificate);
}

}  // namespace ferrolan_cli
