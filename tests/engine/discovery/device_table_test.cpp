// The device table's rules, driven with a clock the test holds: which sighting may
// overwrite which, expiry after 300 s, the 64-device bound and which changes notify.
#include "engine/discovery/device_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace localsend {
namespace {

// Replays timed sightings into a DeviceTable, passing the time in with every call, so minutes of
// expiry are tested without waiting. Rows of sightings are turned into devices by one helper and
// remembered in order, and the table is then queried at the time of the last one. One table of
// cases covers overwriting, expiry and notification; the other covers which devices survive a full
// table and how long a proven fingerprint stays protected. Two short tests pin down the listing
// order and the scheduling of rechecks.
constexpr SteadyNanos s = kSecond;

// Rows fill this by position, so the field order is part of every case below. The defaults
// describe an unproven HTTPS device, which lets a row stop at the first field it has no need to
// change.
struct Sighting {
  SteadyNanos at;
  std::string fingerprint;
  std::string address;
  bool verified = false;
  std::string protocol = "https";
  std::int32_t port = 53317;
  std::string alias = "Desk";
};

struct Expected {
  std::size_t count;
  std::string fingerprint;  // looked up at the last sighting's time
  std::string address;
  std::string protocol;
  bool verified;
  SteadyNanos firstSeen;
  std::int32_t port;
  bool lastNotified;  // whether the last sighting changed what the rows show
};

struct Case {
  const char* name;
  std::vector<Sighting> sightings;
  Expected expected;
};

// The sighting's time is not carried over: callers hand it to remember separately. firstSeen is
// not set here either, so the values the tests expect for it have to come from the table.
Device deviceOf(const Sighting& sighting) {
  Device device;
  device.info.alias = sighting.alias;
  device.info.version = "2.1";
  device.info.deviceModel = "Linux";
  device.info.deviceType = "desktop";
  device.info.fingerprint = sighting.fingerprint;
  device.info.port = sighting.port;
  device.info.protocol = sighting.protocol;
  device.address = sighting.address;
  device.verified = sighting.verified;
  return device;
}

std::vector<Sighting> sixtyFiveDevices() {
  std::vector<Sighting> sightings;
  for (int i = 0; i < 65; ++i)
    sightings.push_back({(i + 1) * s, "DEV" + std::to_string(i), "10.1.0." + std::to_string(i + 2)});
  return sightings;
}

TEST(DeviceTable, SightingsFollowTheOverwriteExpiryBoundAndNotifyRules) {
  // The keep-alive row needs its middle sighting: 450 s is 250 s after 200 s but 450 s after the
  // first, so a firstSeen still at 0 shows that the unproven sighting renewed the entry. In the
  // 301 s row firstSeen moves to 301 s and the protocol changes, yet no notification is expected,
  // since neither counts as a change in what the rows show.
  const Case cases[] = {
      {"an unproven sighting from elsewhere does not move a proven device",
       {{0, "AA", "10.1.0.2", true}, {1 * s, "AA", "10.1.0.3", false}},
       {1, "AA", "10.1.0.2", "https", true, 0, 53317, false}},
      {"an unproven sighting at another port does not move a proven device",
       {{0, "AA", "10.1.0.2", true}, {1 * s, "AA", "10.1.0.2", false, "https", 53318}},
       {1, "AA", "10.1.0.2", "https", true, 0, 53317, false}},
      {"an unproven sighting at the same place keeps a proven device alive",
       {{0, "AA", "10.1.0.2", true}, {200 * s, "AA", "10.1.0.2", false}, {450 * s, "AA", "10.1.0.2", true}},
       {1, "AA", "10.1.0.2", "https", true, 0, 53317, false}},
      {"plain HTTP never replaces HTTPS",
       {{0, "AA", "10.1.0.2"}, {1 * s, "AA", "10.1.0.3", false, "http"}},
       {1, "AA", "10.1.0.2", "https", false, 0, 53317, false}},
      {"HTTPS replaces plain HTTP and keeps the first sighting",
       {{0, "AA", "10.1.0.2", false, "http"}, {5 * s, "AA", "10.1.0.3"}},
       {1, "AA", "10.1.0.3", "https", false, 0, 53317, true}},
      {"a proven sighting replaces an unproven one",
       {{0, "AA", "10.1.0.2"}, {5 * s, "AA", "10.1.0.3", true}},
       {1, "AA", "10.1.0.3", "https", true, 0, 53317, true}},
      {"fingerprints differing in letter case are one device",
       {{0, "abcDEF-_9", "10.1.0.2"}, {1 * s, "ABCdef-_9", "10.1.0.3"}},
       {1, "AbCdEf-_9", "10.1.0.3", "https", false, 0, 53317, true}},
      {"a device seen again after 301 s is new",
       {{0, "AA", "10.1.0.2"}, {301 * s, "AA", "10.1.0.2", false, "http"}},
       {1, "AA", "10.1.0.2", "http", false, 301 * s, 53317, false}},
      {"a device seen again after exactly 300 s is the same",
       {{0, "AA", "10.1.0.2"}, {300 * s, "AA", "10.1.0.2"}},
       {1, "AA", "10.1.0.2", "https", false, 0, 53317, false}},
      {"a port-only change is kept but does not notify",
       {{0, "AA", "10.1.0.2"}, {1 * s, "AA", "10.1.0.2", false, "https", 53319}},
       {1, "AA", "10.1.0.2", "https", false, 0, 53319, false}},
      {"a changed name notifies",
       {{0, "AA", "10.1.0.2"}, {1 * s, "AA", "10.1.0.2", false, "https", 53317, "Laptop"}},
       {1, "AA", "10.1.0.2", "https", false, 0, 53317, true}},
      {"the 65th device pushes out the one seen longest ago",
       sixtyFiveDevices(),
       {64, "DEV64", "10.1.0.66", "https", false, 65 * s, 53317, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTable table;
    bool notified = false;
    SteadyNanos now = 0;
    // updateSignature runs after every sighting because it compares with the state at its previous
    // call. Called only at the end, it would report the device's first appearance, and rows such
    // as the port-only change could not expect false. Only the result for the last sighting is
    // kept.
    for (const Sighting& sighting : c.sightings) {
      now = sighting.at;
      table.remember(deviceOf(sighting), now);
      notified = table.updateSignature(now);
    }
    const Expected& e = c.expected;
    EXPECT_EQ(table.live(now).size(), e.count);
    std::optional<Device> found = table.find(e.fingerprint, now);
    // The lines below dereference the result, so a missing device must stop here. This ends the
    // whole test, and later cases do not run.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address, e.address);
    EXPECT_EQ(found->info.protocol, e.protocol);
    EXPECT_EQ(found->verified, e.verified);
    EXPECT_EQ(found->firstSeen, e.firstSeen);
    EXPECT_EQ(found->info.port, e.port);
    EXPECT_EQ(notified, e.lastNotified);
  }

  // Beside the table: who was pushed out, and the time a device stops being live.
  DeviceTable full;
  // At 65 s DEV0 is only 64 s old, so its absence can come only from the bound, not from expiry.
  for (const Sighting& sighting : sixtyFiveDevices()) full.remember(deviceOf(sighting), sighting.at);
  EXPECT_FALSE(full.find("DEV0", 65 * s));
  EXPECT_TRUE(full.find("DEV1", 65 * s));

  // The limit is inclusive: at an age of exactly 300 s the device is still found, and one tick
  // later it is gone from both find and live.
  DeviceTable aging;
  aging.remember(deviceOf({0, "AA", "10.1.0.2"}), 0);
  EXPECT_TRUE(aging.find("aa", 300 * s));
  EXPECT_FALSE(aging.find("aa", 300 * s + 1));
  EXPECT_TRUE(aging.live(300 * s + 1).empty());
  // The clock goes back to 0 here, which relies on the later-dated queries above having left the
  // entry in place. This call records a state with the device listed; without it the next call
  // would have no disappearance to report.
  EXPECT_TRUE(aging.updateSignature(0));
  EXPECT_TRUE(aging.updateSignature(301 * s)) << "an expired device changes what the rows show";
}

// Sightings of count devices FLOODn, one every millisecond from from on, spread over
// the given number of source addresses.
std::vector<Sighting> flood(int count, SteadyNanos from, int addresses, bool verified = false,
                            const std::string& prefix = "FLOOD") {
  std::vector<Sighting> sightings;
  for (int i = 0; i < count; ++i)
    sightings.push_back(
        {from + i * kMillisecond, prefix + std::to_string(i),
         "10.1." + std::to_string(1 + i % addresses / 250) + "." + std::to_string(2 + i % addresses % 250), verified});
  return sightings;
}

// Parts are appended as given, without sorting by time. They must be passed in time order, because
// the last sighting's time becomes the moment at which a case is checked.
std::vector<Sighting> joined(std::initializer_list<std::vector<Sighting>> parts) {
  std::vector<Sighting> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The real device, proven by its certificate, and what a device elsewhere says to
// take its place.
const Sighting kLegit{0, "LEGIT", "10.1.0.2", true, "https", 53317, "Legit peer"};
Sighting legitAt(SteadyNanos at, bool verified = true, std::string address = "10.1.0.2",
                 std::string protocol = "https") {
  return {at, "LEGIT", std::move(address), verified, std::move(protocol), 53317, "Legit peer"};
}
// The address lies outside those flood produces in these cases and differs from the proven one, so
// a case can tell from the address whether the claim was taken.
Sighting spoofAt(SteadyNanos at, std::string protocol = "http") {
  return legitAt(at, false, "10.1.9.9", std::move(protocol));
}

struct Listed {
  std::string fingerprint;
  std::string address;
  std::string protocol;
  bool verified;
  SteadyNanos firstSeen;
};

// The count covers the whole table, while the two lists only spot-check the devices that decide
// the case.
struct BoundCase {
  const char* name;
  std::vector<Sighting> sightings;
  std::size_t count;
  std::vector<Listed> listed;       // live at the last sighting's time, as given
  std::vector<std::string> absent;  // not live then
};

// Two memories are tested: the 64 listed devices, and proofs that outlast them. A proof last
// renewed at 200 s holds through 2000 s, which is 200 plus 1800, and lapses one tick later. LEGIT
// plus 255 later proven devices makes 256 remembered proofs; one more drops LEGIT's.
TEST(DeviceTable, ProvenDevicesOutliveFloodsAndClaimsOnTheirFingerprint) {
  // The absent names sit right at the edge of the bound. LEGIT leaves 63 places, so of 70
  // newcomers FLOOD7 to FLOOD69 stay and FLOOD6 is the last one out. Three proven devices leave
  // 61, so of 5,000 FLOOD4939 is the oldest kept and FLOOD4938 is gone.
  const BoundCase cases[] = {
      {"70 unproven devices never push out a proven one",
       joined({{kLegit}, flood(70, 1 * s, 70)}),
       64,
       {{"LEGIT", "10.1.0.2", "https", true, 0}},
       {"FLOOD0", "FLOOD6"}},
      {"an unproven newcomer pushes out the unproven device seen longest ago, not an older proven one",
       joined({{kLegit}, flood(64, 1 * s, 64)}),
       64,
       {{"LEGIT", "10.1.0.2", "https", true, 0}, {"FLOOD1", "10.1.1.3", "https", false, 1 * s + kMillisecond}},
       {"FLOOD0"}},
      {"5,000 unproven devices from 100 addresses leave every proven device listed",
       joined({flood(3, 0, 3, true, "PROVEN"), flood(5000, 1 * s, 100)}),
       64,
       {{"PROVEN0", "10.1.1.2", "https", true, 0},
        {"PROVEN1", "10.1.1.3", "https", true, kMillisecond},
        {"PROVEN2", "10.1.1.4", "https", true, 2 * kMillisecond},
        {"FLOOD4999", "10.1.1.101", "https", false, 1 * s + 4999 * kMillisecond}},
       {"FLOOD4938"}},
      {"a table full of proven devices drops an unproven newcomer",
       joined({flood(64, 0, 64, true, "PROVEN"), flood(1, 1 * s, 1)}),
       64,
       {{"PROVEN0", "10.1.1.2", "https", true, 0}},
       {"FLOOD0"}},
      {"a proven newcomer pushes out the oldest unproven device before any proven one",
       joined({{kLegit}, flood(63, 1 * s, 63), flood(1, 2 * s, 1, true, "PROVEN")}),
       64,
       {{"LEGIT", "10.1.0.2", "https", true, 0}, {"PROVEN0", "10.1.1.2", "https", true, 2 * s}},
       {"FLOOD0"}},
      {"a proven newcomer in a table of proven devices pushes out the one seen longest ago",
       joined({flood(64, 0, 64, true, "PROVEN"), flood(1, 1 * s, 1, true, "NEW")}),
       64,
       {{"NEW0", "10.1.1.2", "https", true, 1 * s}},
       {"PROVEN0"}},
      {"a plain-HTTP claim on a listed proven device from elsewhere is ignored",
       {kLegit, spoofAt(1 * s)},
       1,
       {{"LEGIT", "10.1.0.2", "https", true, 0}},
       {}},
      {"a plain-HTTP claim from the proven device's own address is ignored",
       {kLegit, legitAt(1 * s, false, "10.1.0.2", "http")},
       1,
       {{"LEGIT", "10.1.0.2", "https", true, 0}},
       {}},
      {"after the proven entry expired, a plain-HTTP claim on it is ignored",
       {kLegit, spoofAt(400 * s)},
       0,
       {},
       {"LEGIT"}},
      {"after the proven entry expired, an unproven HTTPS claim from elsewhere is ignored",
       {kLegit, spoofAt(400 * s, "https")},
       0,
       {},
       {"LEGIT"}},
      {"after proven devices pushed the entry out, a claim on it is ignored",
       joined({{kLegit}, flood(64, 1 * s, 64, true, "PROVEN"), {spoofAt(2 * s)}}),
       64,
       {{"PROVEN0", "10.1.1.2", "https", true, 1 * s}},
       {"LEGIT"}},
      {"an unproven sighting at the proven place brings the proven device back",
       {kLegit, legitAt(400 * s, false)},
       1,
       {{"LEGIT", "10.1.0.2", "https", true, 400 * s}},
       {}},
      {"plain HTTP at the proven address does not bring it back",
       {kLegit, legitAt(400 * s, false, "10.1.0.2", "http")},
       0,
       {},
       {"LEGIT"}},
      {"a proven sighting of a remembered fingerprint is taken as usual",
       {kLegit, legitAt(400 * s, true, "10.1.0.7")},
       1,
       {{"LEGIT", "10.1.0.7", "https", true, 400 * s}},
       {}},
      {"the proof lasts 30 minutes after the proven device was last seen",
       {kLegit, legitAt(200 * s, false), spoofAt(2000 * s)},
       0,
       {},
       {"LEGIT"}},
      {"past 30 minutes a claim is an unproven device like any other",
       {kLegit, legitAt(200 * s, false), spoofAt(2000 * s + 1)},
       1,
       {{"LEGIT", "10.1.9.9", "http", false, 2000 * s + 1}},
       {}},
      // The claims come once the table itself has forgotten them all.
      {"255 later proven devices leave the proof remembered",
       joined({{kLegit}, flood(255, 1 * s, 255, true, "PROVEN"), {spoofAt(400 * s)}}),
       0,
       {},
       {"LEGIT"}},
      {"the 256th later proven device pushes the oldest proof out of memory",
       joined({{kLegit}, flood(256, 1 * s, 256, true, "PROVEN"), {spoofAt(400 * s)}}),
       1,
       {{"LEGIT", "10.1.9.9", "http", false, 400 * s}},
       {}},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTable table;
    SteadyNanos now = 0;
    for (const Sighting& sighting : c.sightings) {
      now = sighting.at;
      table.remember(deviceOf(sighting), now);
    }
    EXPECT_EQ(table.live(now).size(), c.count);
    for (const Listed& listed : c.listed) {
      SCOPED_TRACE(listed.fingerprint);
      std::optional<Device> found = table.find(listed.fingerprint, now);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->address, listed.address);
      EXPECT_EQ(found->info.protocol, listed.protocol);
      EXPECT_EQ(found->verified, listed.verified);
      EXPECT_EQ(found->firstSeen, listed.firstSeen);
    }
    // Absence has several causes across the cases: pushed out, expired, or never let in, as with
    // the newcomer to a table full of proven devices.
    for (const std::string& absent : c.absent) EXPECT_FALSE(table.find(absent, now)) << absent;
  }
}

TEST(DeviceTable, LiveDevicesComeByFirstSightingThenAlias) {
  DeviceTable table;
  // The latest sighting is remembered first, so insertion order cannot produce the expected
  // result. Sorting by alias alone would put Beta before Zeta; the tie at 1 s is what brings the
  // alias into play.
  table.remember(deviceOf({5 * s, "CC", "10.1.0.4", false, "https", 53317, "Beta"}), 5 * s);
  table.remember(deviceOf({1 * s, "BB", "10.1.0.3", false, "https", 53317, "Zeta"}), 1 * s);
  table.remember(deviceOf({1 * s, "AA", "10.1.0.2", false, "https", 53317, "Alpha"}), 1 * s);
  std::vector<std::string> order;
  for (const Device& device : table.live(6 * s)) order.push_back(device.info.alias);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Zeta", "Beta"}));
}

TEST(DeviceTable, OneRecheckIsScheduledForTheOldestSighting) {
  DeviceTable table;
  EXPECT_EQ(table.nextRecheck(), 0) << "nothing to recheck in an empty table";
  table.remember(deviceOf({10 * s, "AA", "10.1.0.2"}), 10 * s);
  // The recheck falls 301 s after the sighting, one second past the 300 s limit, when the device
  // has surely expired. Asking also marks the recheck as scheduled, so the next call answers 0
  // until that mark is cleared.
  EXPECT_EQ(table.nextRecheck(), 311 * s);
  table.remember(deviceOf({20 * s, "BB", "10.1.0.3"}), 20 * s);
  EXPECT_EQ(table.nextRecheck(), 0) << "the earlier recheck covers the later device";
  table.clearScheduledRecheck();
  // At 311 s AA is 301 s old and goes, while BB is 291 s old and stays. BB is then the oldest,
  // giving 20 + 301 = 321 s.
  table.removeExpired(311 * s);
  EXPECT_EQ(table.nextRecheck(), 321 * s);
}

}  // namespace
}  // namespace localsend
