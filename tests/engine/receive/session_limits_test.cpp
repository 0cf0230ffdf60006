// The receiver's tables of senders, walked with explicit times: per address the PIN
// lock-out and the block after a request that ended without a transfer; across all
// senders the PIN flood, the texts of everyone together, requests their own senders
// cancel right away, and the reservations a prepare-upload holds while its body
// comes in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/receive/session_limits.h"

namespace localsend {
namespace {

constexpr SteadyNanos kT0 = 1000 * kSecond;

// One step of a walk through a PIN lock: who asks, when, with which PIN (nullopt: the
// request brings none), and the verdict.
struct PinStep {
  const char* what;
  std::string peer;
  std::optional<std::string> given;
  SteadyNanos at;
  PinVerdict verdict;
};

void walkPinSteps(PinLock& lock, const std::string& pin, const std::vector<PinStep>& steps) {
  for (const PinStep& step : steps) {
    EXPECT_EQ(lock.check(step.peer, step.given, pin, step.at), step.verdict) << step.what;
  }
}

TEST(PinLock, ThreeWrongPinsLockTheAddressUntilTheLockoutAfterTheLastHasPassed) {
  constexpr SteadyNanos kLockout = 600 * kSecond;
  PinLock lock(kLockout, 60 * kSecond, 60 * kSecond);
  walkPinSteps(lock, "4711",
               {
                   {"no PIN", "10.0.0.1", std::nullopt, kT0, PinVerdict::required},
                   {"an empty PIN is none", "10.0.0.1", "", kT0, PinVerdict::required},
                   {"first wrong", "10.0.0.1", "1", kT0 + kSecond, PinVerdict::wrong},
                   {"a right PIN resets the count", "10.0.0.1", "4711", kT0 + 2 * kSecond, PinVerdict::pass},
                   {"wrong again, the first", "10.0.0.1", "2", kT0 + 3 * kSecond, PinVerdict::wrong},
                   {"the second", "10.0.0.1", "3", kT0 + 4 * kSecond, PinVerdict::wrong},
                   {"the third locks", "10.0.0.1", "4", kT0 + 5 * kSecond, PinVerdict::wrongLocked},
                   {"locked: the right PIN", "10.0.0.1", "4711", kT0 + 6 * kSecond, PinVerdict::tooManyAttempts},
                   {"locked: no PIN", "10.0.0.1", std::nullopt, kT0 + 6 * kSecond, PinVerdict::tooManyAttempts},
                   {"another address is not locked", "10.0.0.2", "4711", kT0 + 6 * kSecond, PinVerdict::pass},
                   {"the lockout after the last wrong, to the end", "10.0.0.1", "4711", kT0 + 5 * kSecond + kLockout,
                    PinVerdict::tooManyAttempts},
                   {"just past it", "10.0.0.1", "4711", kT0 + 5 * kSecond + kLockout + 1, PinVerdict::pass},
               });
  // Wrong PINs further apart than the lockout never add up to three.
  const SteadyNanos later = kT0 + 2 * kLockout;
  walkPinSteps(
      lock, "4711",
      {
          {"first of a slow guesser", "10.0.0.3", "1", later, PinVerdict::wrong},
          {"second", "10.0.0.3", "2", later + kSecond, PinVerdict::wrong},
          {"third, long after the second", "10.0.0.3", "3", later + kSecond + kLockout + 1, PinVerdict::wrong},
          {"fourth, close to the third", "10.0.0.3", "4", later + 2 * kSecond + kLockout, PinVerdict::wrong},
          {"fifth: three within the lockout", "10.0.0.3", "5", later + 3 * kSecond + kLockout, PinVerdict::wrongLocked},
      });
  // Without a configured PIN nothing is asked, whatever came before.
  EXPECT_EQ(lock.check("10.0.0.3", "4", "", later + 4 * kSecond + kLockout), PinVerdict::pass);
}

TEST(PinLock, TenWrongPinsFromEveryoneWithinTheWindowLockEveryPinRequestOut) {
  constexpr SteadyNanos kWindow = 60 * kSecond;
  constexpr SteadyNanos kFloodLockout = 30 * kSecond;
  PinLock lock(600 * kSecond, kWindow, kFloodLockout);
  // Two wrong PINs from each of five addresses, a second apart: none reaches its own
  // three, the tenth (at kT0 + 9 s) locks everyone out.
  std::vector<PinStep> guesses;
  for (int i = 0; i < 10; ++i) {
    guesses.push_back({"a guess", "10.0.1." + std::to_string(i / 2), "1000", kT0 + i * kSecond, PinVerdict::wrong});
  }
  walkPinSteps(lock, "4711", guesses);
  const SteadyNanos lockedAt = kT0 + 9 * kSecond;
  walkPinSteps(
      lock, "4711",
      {
          {"a fresh address with the right PIN", "10.0.2.1", "4711", lockedAt + 1, PinVerdict::tooManyAttempts},
          {"a request with no PIN", "10.0.2.1", std::nullopt, lockedAt + 1, PinVerdict::tooManyAttempts},
          {"to the end of the lock-out", "10.0.2.1", "4711", lockedAt + kFloodLockout - 1, PinVerdict::tooManyAttempts},
          {"at its end", "10.0.2.1", "4711", lockedAt + kFloodLockout, PinVerdict::pass},
          // The ten that locked were forgotten: one more wrong PIN is only one.
          {"a wrong PIN after the end", "10.0.2.2", "1", lockedAt + kFloodLockout, PinVerdict::wrong},
          {"the right PIN then", "10.0.2.3", "4711", lockedAt + kFloodLockout + 1, PinVerdict::pass},
      });
  EXPECT_EQ(lock.check("10.0.2.1", std::nullopt, "", lockedAt + 1), PinVerdict::pass) << "no PIN configured";
}

TEST(PinLock, WrongPinsOlderThanTheFloodWindowDoNotCount) {
  constexpr SteadyNanos kWindow = 60 * kSecond;
  struct Case {
    const char* what;
    SteadyNanos tenth;  // when the tenth wrong PIN comes; nine came at kT0
    bool locked;
  };
  const Case cases[] = {
      {"the tenth just inside the window", kT0 + kWindow - 1, true},
      {"the tenth as the first nine leave it", kT0 + kWindow, false},
  };
  for (const Case& c : cases) {
    PinLock lock(600 * kSecond, kWindow, 60 * kSecond);
    for (int i = 0; i < 9; ++i) lock.check("10.0.3." + std::to_string(i), "1", "4711", kT0);
    EXPECT_EQ(lock.check("10.0.4.1", "1", "4711", c.tenth), PinVerdict::wrong) << c.what;
    PinVerdict after = lock.check("10.0.4.2", "4711", "4711", c.tenth + 1);
    EXPECT_EQ(after, c.locked ? PinVerdict::tooManyAttempts : PinVerdict::pass) << c.what;
  }
}

TEST(SenderTable, DeclinedOrUnansweredBlocksAndOnlyASecondCancelWithinTheMemoryDoes) {
  constexpr SteadyNanos kBlock = 15 * kSecond;
  constexpr SteadyNanos kMemory = 60 * kSecond;
  SenderTable senders(kBlock, kMemory, 15 * kSecond);
  senders.noteEnded("declined", false, kT0);
  senders.noteEnded("cancelled once", true, kT0);
  senders.noteEnded("cancelled twice", true, kT0);
  senders.noteEnded("cancelled twice", true, kT0 + kMemory - 1);
  senders.noteEnded("cancelled long apart", true, kT0);
  senders.noteEnded("cancelled long apart", true, kT0 + kMemory);
  senders.noteEnded("declined after a cancel", true, kT0);
  senders.noteEnded("declined after a cancel", false, kT0 + 2 * kMemory);
  struct Case {
    const char* peer;
    SteadyNanos at;
    bool blocked;
  };
  const Case cases[] = {
      {"declined", kT0, true},
      {"declined", kT0 + kBlock - 1, true},
      {"declined", kT0 + kBlock, false},
      {"cancelled once", kT0, false},
      {"cancelled twice", kT0 + kMemory - 1 + kBlock - 1, true},
      {"cancelled twice", kT0 + kMemory - 1 + kBlock, false},
      {"cancelled long apart", kT0 + kMemory, false},
      {"declined after a cancel", kT0 + 2 * kMemory, true},
      {"never seen", kT0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(senders.blocked(c.peer, c.at), c.blocked) << c.peer << " at +" << (c.at - kT0);
}

TEST(SenderTable, RefusalsAreReportedOncePerIntervalAndAddress) {
  constexpr SteadyNanos kReport = 15 * kSecond;
  SenderTable senders(15 * kSecond, 60 * kSecond, kReport);
  struct Case {
    const char* peer;
    SteadyNanos at;
    bool reported;
  };
  const Case cases[] = {
      {"10.0.0.1", kT0, true},
      {"10.0.0.2", kT0, true},
      {"10.0.0.1", kT0 + kReport - 1, false},
      {"10.0.0.1", kT0 + kReport, true},
      {"10.0.0.1", kT0 + kReport + 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(senders.takeReport(c.peer, c.at), c.reported) << c.peer << " +" << (c.at - kT0);
}

TEST(SenderTable, PruningForgetsOnlySendersWithNothingLeftToRemember) {
  constexpr SteadyNanos kBlock = 15 * kSecond;
  constexpr SteadyNanos kMemory = 60 * kSecond;
  SenderTable senders(kBlock, kMemory, 15 * kSecond);
  const int many = static_cast<int>(SenderTable::kPruneAbove) + 50;
  for (int i = 0; i < many; ++i) senders.noteEnded("10.1." + std::to_string(i), false, kT0);
  senders.noteEnded("first cancel", true, kT0);
  // Within the block every sender is remembered, and a first cancel within its memory.
  senders.noteEnded("10.2.0.1", false, kT0 + kSecond);
  EXPECT_TRUE(senders.blocked("10.1.0", kT0 + 2 * kSecond));
  senders.noteEnded("first cancel", true, kT0 + kBlock + kSecond);
  EXPECT_TRUE(senders.blocked("first cancel", kT0 + kBlock + 2 * kSecond));
  // Once blocks, cancels and reports have all run out, the entries go.
  EXPECT_GT(senders.size(), SenderTable::kPruneAbove);
  EXPECT_TRUE(senders.takeReport("10.3.0.1", kT0 + kBlock + kMemory + 2 * kSecond));
  EXPECT_EQ(senders.size(), 1u);
}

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
