// Which texts the rows keep when devices send many: the newest five, at most two from
// one device (one address, or one fingerprint given the same way), whatever alias the
// texts claim.
#include "plugin/views/kept_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace localsend {
namespace {

// One text as a device would send it. It holds just what may tell two devices apart; keptIds
// supplies the alias and the time.
struct Sent {
  std::uint64_t id;
  const char* address;
  const char* fingerprint;
  bool verified;
};

// Passes the texts one at a time through keepText into a single deque, then reads the ids from
// front to back. The result therefore checks the order of the deque as well as its contents.
std::vector<std::uint64_t> keptIds(const std::vector<Sent>& sent) {
  std::deque<ReceivedText> texts;
  SteadyNanos at = 0;
  for (const Sent& text : sent) {
    // The alias is the same for every text, so two devices can differ here just by address,
    // fingerprint and the verified flag.
    keepText(&texts, ReceivedText{text.id, "Legit peer", "text " + std::to_string(text.id), at, text.address,
                                  text.fingerprint, text.verified});
    // One second between texts keeps the arrival times strictly rising in list order, so the
    // lowest id is also the oldest text.
    at += kSecond;
  }
  std::vector<std::uint64_t> ids;
  for (const ReceivedText& kept : texts) ids.push_back(kept.id);
  return ids;
}

// In the first case texts 2 to 6 claim F00D unverified. They count together, in either letter
// case, but not with the verified text 1: 4 pushes out 2, 5 pushes out 3, 6 pushes out 4, which
// leaves 1, 5, 6. Six separate devices instead run into the total of five, so text 1 goes. Empty
// addresses and fingerprints do not match each other, so four such texts stay.
TEST(KeptTexts, ADeviceHoldsAtMostTwoAndPushesOutOnlyItsOwn) {
  const char* legit = "10.0.0.2";
  struct Case {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::uint64_t> kept;  // oldest first
  };
  const std::vector<Case> cases = {
      {"the real text, then five from five addresses that claim its fingerprint",
       {{1, legit, "F00D", true},
        {2, "10.0.0.11", "F00D", false},
        {3, "10.0.0.12", "F00D", false},
        {4, "10.0.0.13", "f00d", false},
        {5, "10.0.0.14", "F00D", false},
        {6, "10.0.0.15", "F00D", false}},
       {1, 5, 6}},
      {"the real text, then five from five addresses with one certificate of their own",
       {{1, legit, "F00D", true},
        {2, "10.0.0.11", "BAD1", true},
        {3, "10.0.0.12", "BAD1", true},
        {4, "10.0.0.13", "BAD1", true},
        {5, "10.0.0.14", "BAD1", true},
        {6, "10.0.0.15", "BAD1", true}},
       {1, 5, 6}},
      {"five from one address under five fingerprints, then the real one",
       {{1, "10.0.0.9", "A1", false},
        {2, "10.0.0.9", "A2", false},
        {3, "10.0.0.9", "A3", false},
        {4, "10.0.0.9", "A4", false},
        {5, "10.0.0.9", "A5", false},
        {6, legit, "F00D", true}},
       {4, 5, 6}},
      {"a third of one device drops its own oldest, not another's older one",
       {{1, "10.0.0.1", "A", true}, {2, legit, "F00D", true}, {3, legit, "F00D", true}, {4, legit, "F00D", true}},
       {1, 3, 4}},
      {"six devices: the oldest of all goes",
       {{1, "10.0.0.1", "A", true},
        {2, "10.0.0.2", "B", true},
        {3, "10.0.0.3", "C", false},
        {4, "10.0.0.4", "D", true},
        {5, "10.0.0.5", "E", false},
        {6, "10.0.0.6", "F", true}},
       {2, 3, 4, 5, 6}},
      {"texts with neither address nor fingerprint count for no device",
       {{1, "", "", false}, {2, "", "", false}, {3, "", "", false}, {4, "", "", false}},
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(keptIds(c.sent), c.kept) << c.name;
}

}  // namespace
}  // namespace localsend
