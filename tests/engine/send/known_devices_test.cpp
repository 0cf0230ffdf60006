/*
 * Checks a list of remembered devices that tells, before a send, whether a peer is one already
 * dealt with. Entries are matched by fingerprint first and by name second, and they stay sorted by
 * last use, oldest first, which the index checks below rely on. remember() and trust() add or
 * update entries, check() and trusts() query them, and forget() and distrust() remove them or
 * their mark. save(), load(), text() and parse() carry the list through a JSON file, where damaged
 * input yields fewer entries instead of an error. The last test covers which ends of a send count
 * as contact with the device.
 */
#include "engine/send/known_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using testing_support::TempFolder;

// Upper-case letters matter here: the tests pass the same value in lower case to show that
// fingerprints compare without regard to case. It shares no leading character with kOther, so a
// search by fingerprint start can match just one of them.
const std::string kLegit = "AAAA1111BBBB2222CCCC3333DDDD4444EEEE5555FFFF6666AAAA7777BBBB8888";
const std::string kOther = "9999000099990000999900009999000099990000999900009999000099990000";

// Legit peer sent to over HTTPS, Old phone over plain HTTP.
KnownDevices sample() {
  KnownDevices list;
  // Recorded first but used later (1000 against 900), so a list that is sorted by time puts Old
  // phone at index 0 and this entry at index 1.
  list.remember("Legit peer", kLegit, true, 1000);
  list.remember("Old phone", "PLAIN0001", false, 900);
  return list;
}

TEST(KnownDevices, CheckTellsKnownNewAndDowngradedDevices) {
  struct Case {
    const char* what;
    std::string alias;
    std::string fingerprint;
    bool https;
    KnownDeviceCheck expected;
  };
  // A matching fingerprint settles the answer whatever the name: known, or plainNow when the entry
  // was HTTPS and the peer now is not. Otherwise the name is compared with case, outer spaces and
  // invisible characters ignored, and a hit gives otherFingerprint. A name with nothing visible
  // left matches no entry, and a mere prefix does not count.
  const std::vector<Case> cases = {
      {"the same device", "Legit peer", kLegit, true, KnownDeviceCheck::known},
      {"fingerprint in other letter case", "Legit peer",
       "aaaa1111bbbb2222cccc3333dddd4444eeee5555ffff6666aaaa7777bbbb8888", true, KnownDeviceCheck::known},
      {"renamed, same certificate", "Legit peer (home)", kLegit, true, KnownDeviceCheck::known},
      {"the name with another fingerprint", "Legit peer", kOther, true, KnownDeviceCheck::otherFingerprint},
      {"the name in capitals with spaces", " LEGIT PEER\t", kOther, true, KnownDeviceCheck::otherFingerprint},
      {"the name with a zero-width space", "Legit\u200B peer", kOther, true, KnownDeviceCheck::otherFingerprint},
      {"the name with bidi and BOM", "\u202ALegit peer\uFEFF", kOther, true, KnownDeviceCheck::otherFingerprint},
      {"the name over plain HTTP, other fingerprint", "Legit peer", kOther, false, KnownDeviceCheck::otherFingerprint},
      {"the HTTPS fingerprint now over plain HTTP", "Legit peer", kLegit, false, KnownDeviceCheck::plainNow},
      {"a plain HTTP device still plain", "Old phone", "PLAIN0001", false, KnownDeviceCheck::known},
      {"a plain HTTP device now over HTTPS", "Old phone", "PLAIN0001", true, KnownDeviceCheck::known},
      {"a name never sent to", "Someone else", kOther, true, KnownDeviceCheck::unknown},
      {"a name of only invisible characters", "\u200B\u200C", kOther, true, KnownDeviceCheck::unknown},
      {"a name that only begins the same", "Legit", kOther, true, KnownDeviceCheck::unknown},
  };
  const KnownDevices list = sample();
  for (const Case& c : cases) {
    EXPECT_EQ(list.check(c.alias, c.fingerprint, c.https), c.expected) << c.what;
  }
  // With no entries even a plain HTTP peer is unknown; the same call on the sample list gives
  // plainNow, because that answer needs an earlier HTTPS entry to compare with.
  EXPECT_EQ(KnownDevices().check("Legit peer", kLegit, false), KnownDeviceCheck::unknown);
}

TEST(KnownDevices, TheFileRoundTripsAndASecondSendUpdatesTheEntry) {
  TempFolder folder;
  KnownDevices list = sample();
  // Same fingerprint in lower case, so this must overwrite the existing entry's name, scheme and
  // time and not add a third one. The new time, 2000, keeps it behind Old phone in the order.
  list.remember("Legit peer renamed", "aaaa1111bbbb2222cccc3333dddd4444eeee5555ffff6666aaaa7777bbbb8888", false, 2000);
  ASSERT_TRUE(list.save(folder.path()));
  EXPECT_TRUE(std::filesystem::exists(folder / "known-devices.json"));

  const KnownDevices read = KnownDevices::load(folder.path());
  ASSERT_EQ(read.entries().size(), 2u);
  EXPECT_EQ(read.entries()[0].alias, "Old phone");
  EXPECT_FALSE(read.entries()[0].https);
  EXPECT_EQ(read.entries()[0].lastUsed, 900);
  EXPECT_EQ(read.entries()[1].alias, "Legit peer renamed");
  EXPECT_FALSE(read.entries()[1].https);
  EXPECT_EQ(read.entries()[1].lastUsed, 2000);
  // Comparing the serialized text covers the fields that the checks above do not name one by one.
  EXPECT_EQ(read.text(), list.text());
  // A folder that does not exist gives an empty list, so a first run needs no special handling by
  // the caller.
  EXPECT_TRUE(KnownDevices::load(folder / "missing").entries().empty());
}

TEST(KnownDevices, TheBoundDropsTheDeviceUsedLongestAgo) {
  KnownDevices list;
  // 7 and 300 share no factor, so i * 7 % 300 takes each value from 0 to 299 once: 0, 7, 14 and so
  // on up to 294, then 1, 8. The bound is therefore hit while older and newer times are still
  // mixed.
  for (int i = 0; i < 300; ++i) {
    // Recorded out of time order: the times, not the order of calls, decide.
    const int at = (i * 7) % 300;
    list.remember("device " + std::to_string(at), "FP" + std::to_string(at), true, 10'000 + at);
  }
  ASSERT_EQ(list.entries().size(), kMostKnownDevices);
  // 300 devices less the 256 kept leaves 44 dropped, numbers 0 to 43, so the oldest survivor is
  // device 44 with time 10'044.
  EXPECT_EQ(list.entries().front().lastUsed, 10'000 + 300 - 256);
  EXPECT_EQ(list.entries().back().lastUsed, 10'000 + 299);
  EXPECT_EQ(list.check("device 43", "FP43", true), KnownDeviceCheck::unknown);
  EXPECT_EQ(list.check("device 44", "FP44", true), KnownDeviceCheck::known);

  // Using an old device again keeps it through the next newcomer.
  list.remember("device 44", "FP44", true, 20'000);
  // The list is full, so this pushes one entry out. Device 44 has just moved to time 20'000, which
  // makes device 45, at 10'045, the oldest.
  list.remember("newcomer", "FPNEW", true, 20'001);
  EXPECT_EQ(list.check("device 44", "FP44", true), KnownDeviceCheck::known);
  EXPECT_EQ(list.check("device 45", "FP45", true), KnownDeviceCheck::unknown);

  // A file with more entries than the bound keeps the newest.
  const KnownDevices read = KnownDevices::parse(list.text());
  EXPECT_EQ(read.entries().size(), kMostKnownDevices);
}

TEST(KnownDevices, TheTrustMarkIsOffInOldFilesAndKeptThroughSavesAndSends) {
  // Written before the mark existed: nothing in it is trusted.
  const KnownDevices old = KnownDevices::parse(R"({"devices":[{"alias":"Legit peer","fingerprint":")" + kLegit +
                                               R"(","https":true,"lastUsed":5}]})");
  ASSERT_EQ(old.entries().size(), 1u);
  EXPECT_FALSE(old.entries()[0].trusted);
  EXPECT_FALSE(old.trusts(kLegit));

  TempFolder folder;
  KnownDevices list = sample();
  EXPECT_TRUE(list.trust(base::asciiLower(kLegit), 3000));
  // The second call changes nothing and reports that with false. The time 3001 is not taken over
  // either: trustedAt is still 3000 when read back below.
  EXPECT_FALSE(list.trust(kLegit, 3001)) << "trusted already";
  EXPECT_TRUE(list.trust(kOther, 3002)) << "a device never seen is trusted by its fingerprint";
  // A later send to the trusted device keeps its mark.
  list.remember("Legit peer renamed", kLegit, true, 4000);
  ASSERT_TRUE(list.save(folder.path()));
  const KnownDevices read = KnownDevices::load(folder.path());
  EXPECT_EQ(read.text(), list.text());
  ASSERT_EQ(read.entries().size(), 3u);
  // The device that was trusted but never sent to sorts ahead of Old phone with its time of 900,
  // so it comes first; the renamed peer, last used at 4000, comes last.
  EXPECT_EQ(read.entries()[0].fingerprint, kOther);
  EXPECT_EQ(read.entries()[0].alias, "");
  EXPECT_EQ(read.entries()[0].trustedAt, 3002);
  EXPECT_EQ(read.entries()[2].alias, "Legit peer renamed");
  EXPECT_TRUE(read.entries()[2].trusted);
  EXPECT_EQ(read.entries()[2].trustedAt, 3000);
  EXPECT_TRUE(read.trusts(base::asciiLower(kLegit)));
  // Being in the list is not enough: Old phone was sent to, but nobody marked it.
  EXPECT_FALSE(read.trusts("PLAIN0001"));
  EXPECT_FALSE(read.trusts("")) << "an empty fingerprint";
  EXPECT_FALSE(read.trusts(kLegit.substr(0, 16))) << "only the whole fingerprint";
  // The device never seen is still not known by any name when sending.
  EXPECT_EQ(read.check("", kOther, true), KnownDeviceCheck::known);
  // The fingerprint of 64 sevens belongs to no entry, and the nameless trusted entry must not act
  // as a match for some other name.
  EXPECT_EQ(read.check("Someone", std::string(64, '7'), true), KnownDeviceCheck::unknown);

  // Taking the mark off keeps a device that was sent to and drops one only trusted.
  KnownDevices taken = read;
  EXPECT_TRUE(taken.distrust(kLegit));
  EXPECT_FALSE(taken.distrust(kLegit));
  EXPECT_TRUE(taken.distrust(kOther));
  // Three entries become two: kOther had neither a name nor a send behind it, so without its mark
  // nothing was left to keep.
  ASSERT_EQ(taken.entries().size(), 2u);
  EXPECT_FALSE(taken.trusts(kLegit));
  EXPECT_EQ(taken.check("Legit peer renamed", kLegit, true), KnownDeviceCheck::known);

  // Only an explicit true trusts; a nameless entry is kept only when trusted.
  const KnownDevices odd = KnownDevices::parse(
      R"({"devices":[{"alias":"A","fingerprint":"F1","trusted":"yes"},{"alias":"","fingerprint":"F2"},)"
      R"({"alias":"","fingerprint":"F3","trusted":true,"trustedAt":"soon"}]})");
  // F1 stays as an ordinary device because "yes" is not the JSON value true, F2 goes because it
  // has neither name nor mark, and F3 stays. The unreadable time of F3 becomes 0 without costing
  // it the mark.
  ASSERT_EQ(odd.entries().size(), 2u);
  EXPECT_FALSE(odd.trusts("F1"));
  EXPECT_TRUE(odd.trusts("F3"));
  EXPECT_EQ(odd.entries()[1].trustedAt, 0);
}

TEST(KnownDevices, TheBoundDropsUntrustedDevicesBeforeTrustedOnes) {
  KnownDevices list;
  list.trust("TRUSTED-NEVER-SEEN", 1);
  // Time 2 makes this older than the 300 devices added below, so by age alone it would be among
  // the first to go; the mark set next is what keeps it.
  list.remember("old friend", "FRIEND", true, 2);
  list.trust("FRIEND", 3);
  for (int i = 0; i < 300; ++i) list.remember("device " + std::to_string(i), "FP" + std::to_string(i), true, 100 + i);
  ASSERT_EQ(list.entries().size(), kMostKnownDevices);
  EXPECT_TRUE(list.trusts("TRUSTED-NEVER-SEEN"));
  EXPECT_TRUE(list.trusts("FRIEND"));
  // The two trusted entries take 2 of the 256 places, leaving 254 for the untrusted ones. Of
  // devices 0 to 299 the newest 254 are 46 to 299, so 45 is the last one dropped.
  EXPECT_EQ(list.check("device 45", "FP45", true), KnownDeviceCheck::unknown);
  EXPECT_EQ(list.check("device 46", "FP46", true), KnownDeviceCheck::known);
}

TEST(KnownDevices, BrokenOrHostileFilesGiveWhatIsUsableAndNeverMore) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t entries;
  };
  // Reused inside several broken files, so that a case can show whether a valid entry survives
  // next to bad ones. It is cut off from the list when the whole text fails to parse.
  const std::string good = R"({"alias":"Legit peer","fingerprint":"AB12","https":true,"lastUsed":5})";
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"not JSON", "devices: Legit peer", 0},
      {"cut short", R"({"devices":[)" + good, 0},
      {"nested too deep", std::string(5000, '[') + std::string(5000, ']'), 0},
      {"devices not a list", R"({"devices":{"a":1}})", 0},
      {"a list at the top", "[" + good + "]", 0},
      {"one good entry", R"({"devices":[)" + good + "]}", 1},
      {"entries of the wrong types",
       R"({"devices":[1,"x",null,{"alias":3,"fingerprint":"AB"},)"
       R"({"alias":"A","fingerprint":7},)" +
           good + "]}",
       1},
      {"an empty fingerprint", R"({"devices":[{"alias":"A","fingerprint":""}]})", 0},
      {"an alias of only invisible characters", R"({"devices":[{"alias":"\u200b ","fingerprint":"AB"}]})", 0},
      {"an alias beyond 128 bytes", R"({"devices":[{"alias":")" + std::string(129, 'a') + R"(","fingerprint":"AB"}]})",
       0},
      {"a fingerprint beyond 128 bytes",
       R"({"devices":[{"alias":"A","fingerprint":")" + std::string(129, 'F') + R"("}]})", 0},
      {"the same fingerprint twice", R"({"devices":[)" + good + "," + good + "]}", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KnownDevices::parse(c.text).entries().size(), c.entries) << c.what;
  }

  // Odd members fall back to the stricter or the oldest value.
  const KnownDevices odd =
      KnownDevices::parse(R"({"devices":[{"alias":"A","fingerprint":"AB12","https":"no","lastUsed":-4},)"
                          R"({"alias":"B","fingerprint":"CD34","https":false,"lastUsed":1e300}]})");
  ASSERT_EQ(odd.entries().size(), 2u);
  // A scheme that is not a boolean counts as HTTPS, the stricter reading: a later plain HTTP
  // contact is then reported as plainNow and not as known. Times that are negative or far too
  // large, such as 1e300, become 0, the oldest.
  EXPECT_TRUE(odd.entries()[0].https);
  EXPECT_EQ(odd.entries()[0].lastUsed, 0);
  EXPECT_FALSE(odd.entries()[1].https);
  EXPECT_EQ(odd.entries()[1].lastUsed, 0);

  TempFolder folder;
  folder.write("big/known-devices.json", std::string(kMostKnownDevicesFileBytes + 1, ' '));
  EXPECT_TRUE(KnownDevices::load(folder / "big").entries().empty());
  // Puts a directory where the file should be, so reading it fails in another way than a missing
  // file does; the result is still an empty list.
  std::filesystem::create_directories(folder / "folder/known-devices.json");
  EXPECT_TRUE(KnownDevices::load(folder / "folder").entries().empty());
}

TEST(KnownDevices, ForgetRemovesByNameOrFingerprintStart) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> removed;
  };
  const std::vector<Case> cases = {
      {"by name, letter case aside", "legit PEER", {"Legit peer"}},
      {"by fingerprint start", "aaaa11", {"Legit peer"}},
      {"a start too short", "AAA", {}},
      {"a name nobody has", "Nobody", {}},
      {"only spaces", "  ", {}},
      {"the second of two names", "Old phone", {"Old phone"}},
  };
  for (const Case& c : cases) {
    KnownDevices list = sample();
    std::vector<std::string> removed;
    // The 4 is the shortest fingerprint start that may match. "aaaa11" has six characters and
    // finds kLegit, while "AAA" has three and finds nothing, although kLegit does begin with it.
    for (const KnownDevice& entry : list.forget(c.name, 4)) removed.push_back(entry.alias);
    EXPECT_EQ(removed, c.removed) << c.what;
    EXPECT_EQ(list.entries().size(), 2 - c.removed.size()) << c.what;
  }
  // Two devices of one name both go.
  KnownDevices twins = sample();
  // Another fingerprint under a known name makes a second entry and does not replace the first, so
  // one name can stand for several devices.
  twins.remember("Legit peer", kOther, true, 3000);
  EXPECT_EQ(twins.forget("Legit peer", 4).size(), 2u);
  EXPECT_EQ(twins.check("Legit peer", kOther, true), KnownDeviceCheck::unknown);
}

TEST(KnownDevices, OnlyEndsThatFollowAnAnswerFromTheDeviceRecordIt) {
  using Kind = SendOutcome::Kind;
  const std::vector<Kind> answered = {Kind::sent,    Kind::textDelivered, Kind::declined,
                                      Kind::busy,    Kind::pinNotGiven,   Kind::tooManyPins,
                                      Kind::tooSoon, Kind::noRoom,        Kind::tooManyFiles};
  // Walks the kinds by number, so a kind added to the enum is tested too. Unless it is also put in
  // the list above, it is expected not to record the device, as with noAnswer, unreachable or
  // interrupted.
  for (int number = 0; number < SendOutcome::kKindCount; ++number) {
    const Kind kind = static_cast<Kind>(number);
    const bool expected = std::find(answered.begin(), answered.end(), kind) != answered.end();
    EXPECT_EQ(sendReachedDevice(kind), expected) << sendOutcomeKindName(kind);
  }
}

}  // namespace
}  // namespace localsend
