// Which remembered device "ferrolan-cli trust add|remove" takes the words to mean, and
// which senders "receive --accept-trusted" lets through: always by the certificate,
// never by a name or a fingerprint the sender only claims.
#include "cli/trust_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ferrolan_cli {
namespace {

// Checks two decisions over one small set of remembered devices: trustTarget turns typed words
// into one full fingerprint or an error, and offerTrusted accepts or refuses an incoming offer.
// Each fingerprint is 8 chosen digits and 56 repeated ones, 64 in all. The two kitchens share
// their first 8, so only a ninth digit tells them apart. Both tests walk a table of cases against
// a set built by sample().
const std::string kKitchen = "A1B2C3D4" + std::string(56, '1');
const std::string kKitchenToo = "A1B2C3D4" + std::string(56, '2');
const std::string kDesk = "D0D0D0D0" + std::string(56, '3');
// Written in small letters and left out of sample(), so the expected result in capitals shows that
// an unseen fingerprint is normalised.
const std::string kUnseen = "e5e5e5e5" + std::string(56, 'f');

localsend::KnownDevices sample() {
  localsend::KnownDevices known;
  known.remember("Kitchen", kKitchen, true, 10);
  // Differs from "Kitchen" in letter case and a trailing space, yet both answer to that name.
  known.remember("kitchen ", kKitchenToo, true, 20);
  known.remember("Desk", kDesk, true, 30);
  // The only trusted device; "Desk" is remembered but not trusted, which the removal and offer
  // cases rely on.
  known.trust(kKitchenToo, 40);
  return known;
}

TEST(TrustLookup, ANameOrFingerprintPicksOneDeviceOrSaysWhichAnswer) {
  struct Case {
    const char* what;
    std::string given;
    TrustLookup lookup;
    std::optional<std::string> expected;
    std::string error;  // a part of the error when none is picked
  };
  const TrustLookup add{.allowUnseen = true};
  // Narrows the candidates before they are counted: "kitchen" is ambiguous for add, but here only
  // kKitchenToo is left and is picked.
  const TrustLookup remove{.onlyTrusted = true};
  const std::vector<Case> cases = {
      {"a unique name, letter case aside", "DESK", add, kDesk, ""},
      {"a name two devices had", "Kitchen", add, std::nullopt,
       "\"Kitchen\" names 2 devices; give more of a fingerprint:\n  \"Kitchen\" (fingerprint A1B2C3D4)\n"
       "  \"kitchen \" (fingerprint A1B2C3D4)"},
      {"a name never remembered", "Garage", add, std::nullopt, "no remembered device is named \"Garage\""},
      {"a prefix of 8", "d0d0d0d0", add, kDesk, ""},
      {"a prefix shared by two", "A1B2C3D4", add, std::nullopt, "names 2 devices"},
      {"a prefix too short", "D0D0D0", add, std::nullopt, "at least 8 hex digits"},
      {"a longer prefix that tells them apart", "A1B2C3D42", add, kKitchenToo, ""},
      {"a whole fingerprint, other letter case", "a1b2c3d4" + std::string(56, '1'), add, kKitchen, ""},
      {"a whole fingerprint never seen, in capitals", " " + kUnseen + " ", add, "E5E5E5E5" + std::string(56, 'F'), ""},
      {"a prefix of a device never seen", kUnseen.substr(0, 16), add, std::nullopt,
       "trusted by its whole fingerprint (64 hex digits)"},
      {"65 hex digits are no fingerprint", kUnseen + "f", add, std::nullopt, "no remembered device"},
      {"nothing", "  ", add, std::nullopt, "give a device's name or fingerprint"},
      {"remove: the one trusted of two names", "kitchen", remove, kKitchenToo, ""},
      {"remove: a device not trusted", "Desk", remove, std::nullopt, "no trusted device is named \"Desk\""},
      {"remove: an unseen fingerprint", kUnseen, remove, std::nullopt, "no trusted device"},
  };
  const localsend::KnownDevices known = sample();
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(trustTarget(known, c.given, c.lookup, &error), c.expected) << c.what;
    // The error text is compared only where no device is expected.
    if (!c.expected) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(TrustLookup, OnlyACertificateThatIsTheClaimedTrustedOnePasses) {
  const localsend::KnownDevices known = sample();
  struct Case {
    const char* what;
    std::string claimed;
    std::string certificate;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"the trusted device", kKitchenToo, kKitchenToo, true},
      {"letter case aside", kKitchenToo, "a1b2c3d4" + std::string(56, '2'), true},
      {"no certificate, the trusted fingerprint claimed", kKitchenToo, "", false},
      {"its own certificate, the trusted fingerprint claimed", kKitchenToo, kDesk, false},
      {"a remembered device that is not trusted", kDesk, kDesk, false},
      {"a device never seen", kUnseen, kUnseen, false},
  };
  for (const Case& c : cases) {
    localsend::Offer offer;
    // The same name in every case, so a differing result can come only from the two fingerprints.
    offer.sender.alias = "Kitchen";
    offer.sender.fingerprint = c.claimed;
    // Trust needs this to match the claim: kDesk's certificate with kKitchenToo claimed is
    // refused, and so is the claim with no certificate.
    offer.certificate = c.certificate;
    EXPECT_EQ(offerTrusted(known, offer), c.trusted) << c.what;
  }
}

}  // namespace
}  // namespace ferrolan_cli
