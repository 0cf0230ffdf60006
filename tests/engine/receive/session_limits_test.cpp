// The bounds that hold across all senders, walked with explicit times: the texts of
// everyone together, requests their own senders cancel right away, and the
// reservations a prepare-upload holds while its body comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/receive/session_limits.h"

namespace localsend {
namespace {

constexpr SteadyNanos kT0 = 1000 * kSecond;

TEST(AllTextsLimit, TwentyWithinTheWindowFromEveryoneTogether) {
  AllTextsLimit limit(60 * kSecond);
  for (std::size_t i = 0; i < AllTextsLimit::kCount; ++i) {
    EXPECT_TRUE(limit.take(kT0 + static_cast<SteadyNanos>(i) * kSecond)) << i;
  }
  struct Case {
    SteadyNanos at;
    bool taken;
  };
  const Case cases[] = {
      {kT0 + 20 * kSecond, false},      // the 21st within the window
      {kT0 + 60 * kSecond - 1, false},  // the first is still inside
      {kT0 + 60 * kSecond, true},       // the first left: one place
      {kT0 + 60 * kSecond + 1, false},  // and only one
      {kT0 + 61 * kSecond, true},       // the second left
      {kT0 + 200 * kSecond, true},      // long after: free again
  };
  for (const Case& c : cases) EXPECT_EQ(limit.take(c.at), c.taken) << (c.at - kT0);
}

TEST(AllTextsLimit, RefusedTextsUseNoPlace) {
  AllTextsLimit limit(60 * kSecond);
  for (std::size_t i = 0; i < AllTextsLimit::kCount; ++i) ASSERT_TRUE(limit.take(kT0));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(limit.take(kT0 + 30 * kSecond));
  EXPECT_TRUE(limit.take(kT0 + 60 * kSecond));
}

TEST(QuickCancels, BlockTheAddressAndTheCertificateAndMakeUncertifiedSendersWait) {
  QuickCancels cancels(15 * kSecond, 60 * kSecond);
  const std::string fingerprint = "AB12CD";
  // A certified sender cancels right away once.
  cancels.note("10.0.0.1", fingerprint, kT0);
  struct Case {
    const char* what;
    std::string peer;
    std::string fingerprint;
    SteadyNanos at;
    bool refused;
  };
  const Case once[] = {
      {"its address, without a certificate", "10.0.0.1", "", kT0 + kSecond, true},
      {"its address, with another certificate", "10.0.0.1", "FFFF", kT0 + kSecond, true},
      {"its certificate from another address", "10.0.0.2", fingerprint, kT0 + kSecond, true},
      {"its certificate in other letters", "10.0.0.2", "ab12cd", kT0 + kSecond, true},
      {"another sender without a certificate", "10.0.0.3", "", kT0 + kSecond, false},
      {"another certified sender", "10.0.0.3", "FFFF", kT0 + kSecond, false},
      {"its address after the block", "10.0.0.1", "", kT0 + 15 * kSecond, false},
      {"its certificate after the block", "10.0.0.2", fingerprint, kT0 + 15 * kSecond, false},
  };
  for (const Case& c : once) EXPECT_EQ(cancels.refused(c.peer, c.fingerprint, c.at), c.refused) << c.what;

  // Two more from other addresses without certificates: a flood. Senders without a
  // certificate wait until fewer than three are left in the window; certified ones
  // never do.
  cancels.note("10.0.0.4", "", kT0 + 20 * kSecond);
  cancels.note("10.0.0.5", "", kT0 + 21 * kSecond);
  const Case flood[] = {
      {"a fresh address without a certificate", "10.0.0.9", "", kT0 + 22 * kSecond, true},
      {"a fresh certified sender", "10.0.0.9", "EEEE", kT0 + 22 * kSecond, false},
      {"a fresh address just before the first leaves", "10.0.0.9", "", kT0 + 60 * kSecond - 1, true},
      {"a fresh address once the first left the window", "10.0.0.9", "", kT0 + 60 * kSecond, false},
      {"a flooding address while still blocked", "10.0.0.5", "EEEE", kT0 + 30 * kSecond, true},
  };
  for (const Case& c : flood) EXPECT_EQ(cancels.refused(c.peer, c.fingerprint, c.at), c.refused) << c.what;
}

TEST(Reservations, OnePerAddressLargeBodiesBoundedTogetherAndParsingTakesTurns) {
  Reservations reservations;
  constexpr std::uint64_t kLarge = 0x400000;
  // Any number of senders may be reading a small body; each address only one.
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(reservations.take("10.0.0." + std::to_string(i), 2000));
  EXPECT_FALSE(reservations.take("10.0.0.3", 2000));
  reservations.give("10.0.0.3");
  EXPECT_TRUE(reservations.take("10.0.0.3", 2000));

  // Large bodies share 16 MiB; small ones never wait for them.
  struct Case {
    const char* peer;
    std::uint64_t size;
    bool taken;
  };
  const Case cases[] = {
      {"10.1.0.1", kLarge, true},     {"10.1.0.2", kLarge, true},   {"10.1.0.3", kLarge, true},
      {"10.1.0.4", kLarge - 1, true}, {"10.1.0.5", 0x10001, false},  // one byte over the small size: no room left
      {"10.1.0.6", 0x10000, true},                                   // small
  };
  for (const Case& c : cases) EXPECT_EQ(reservations.take(c.peer, c.size), c.taken) << c.peer;
  reservations.give("10.1.0.2");
  EXPECT_TRUE(reservations.take("10.1.0.5", kLarge));
  EXPECT_TRUE(reservations.take("10.1.0.7", 2000));  // a small body with the bound full
  for (int i = 0; i < Reservations::kParsing; ++i) EXPECT_TRUE(reservations.startParsing());
  EXPECT_FALSE(reservations.startParsing());
  reservations.endParsing();
  EXPECT_TRUE(reservations.startParsing());
}

}  // namespace
}  // namespace localsend
