// The launcher's settings object turned into the engine's Settings record.
#include "plugin/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace {

using base::Json;
using localsend::Settings;

Json object(std::initializer_list<std::pair<std::string, Json>> members) { return Json::makeObject(members); }

Settings defaults() { return Settings{}; }

// Applies one change to a default record, so each case states only what differs from the defaults.
// The plain function pointer accepts just lambdas without captures, which is why the lambdas below
// build their values themselves.
Settings with(void (*change)(Settings&)) {
  Settings settings;
  change(settings);
  return settings;
}

TEST(Settings, ReadsEachKeyWithItsCleaningAndDefault) {
  // Three bytes per character make the 64-byte alias limit fall inside a character: 22 of them
  // take 66 bytes.
  const std::string cjk = "\xE4\xB8\xAD";  // one three-byte character
  std::string cjk22;
  for (int i = 0; i < 22; ++i) cjk22 += cjk;
  struct Case {
    const char* name;
    Json input;
    Settings expected;
  };
  // For receive, a boolean is taken as it is, and a string means true only when it is exactly
  // "true" or "1", so "TRUE" turns receiving off. A value of another type, even the number 0,
  // leaves the default true. The networks value must match "all" exactly, without trimming or case
  // folding. An alias is trimmed again after the cut: 63 letters, a space and "b" make 65 bytes,
  // the cut at 64 leaves the space last, and 63 letters remain.
  const std::vector<Case> cases = {
      {"absent settings", Json(), defaults()},
      {"empty object", object({}), defaults()},
      {"receive bool false", object({{"receive", false}}), with([](Settings& s) { s.receive = false; })},
      {"receive bool true", object({{"receive", true}}), defaults()},
      {"receive string false", object({{"receive", "false"}}), with([](Settings& s) { s.receive = false; })},
      {"receive string TRUE", object({{"receive", "TRUE"}}), with([](Settings& s) { s.receive = false; })},
      {"receive string yes", object({{"receive", "yes"}}), with([](Settings& s) { s.receive = false; })},
      {"receive string 0", object({{"receive", "0"}}), with([](Settings& s) { s.receive = false; })},
      {"receive string true", object({{"receive", "true"}}), defaults()},
      {"receive string 1", object({{"receive", "1"}}), defaults()},
      {"receive number 0", object({{"receive", 0}}), defaults()},
      {"receive null", object({{"receive", Json()}}), defaults()},
      {"receive array", object({{"receive", Json::makeArray({false})}}), defaults()},
      {"networks all", object({{"networks", "all"}}), with([](Settings& s) { s.receiveOnAllNetworks = true; })},
      {"networks All", object({{"networks", "All"}}), defaults()},
      {"networks padded", object({{"networks", " all"}}), defaults()},
      {"networks true", object({{"networks", true}}), defaults()},
      {"alias 70 letters", object({{"alias", std::string(70, 'a')}}),
       with([](Settings& s) { s.alias = std::string(64, 'a'); })},
      {"alias 22 CJK", object({{"alias", cjk22}}), with([](Settings& s) {
         // 21 characters take 63 bytes; a 22nd would end at byte 66, so it is dropped whole rather
         // than split.
         for (int i = 0; i < 21; ++i) s.alias += "\xE4\xB8\xAD";
       })},
      {"alias trimmed", object({{"alias", "  Desk PC \n"}}), with([](Settings& s) { s.alias = "Desk PC"; })},
      {"alias cut just after a space", object({{"alias", std::string(63, 'a') + " b"}}),
       with([](Settings& s) { s.alias = std::string(63, 'a'); })},
      {"alias invalid byte",
       object({{"alias",
                "a\xFF"
                "b"}}),
       with([](Settings& s) {
         // The invalid byte becomes U+FFFD, three bytes in UTF-8. The literal is split because "b"
         // is a hex digit and would otherwise be read as part of the escape.
         s.alias =
             "a\xEF\xBF\xBD"
             "b";
       })},
      {"alias not a string", object({{"alias", 12}}), defaults()},
      {"pin trimmed", object({{"pin", " 1234\t"}}), with([](Settings& s) { s.pin = "1234"; })},
      {"pin kept as given", object({{"pin", "a b"}}), with([](Settings& s) { s.pin = "a b"; })},
      {"folder trimmed and wide", object({{"folder", " /srv/inbox/\xE4\xB8\xAD \r\n"}}),
       with([](Settings& s) { s.folder = u"/srv/inbox/\u4E2D"; })},
      {"unknown keys ignored", object({{"Alias", "x"}, {"port", 1}}), defaults()},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, since all cases share the same expectation lines.
    SCOPED_TRACE(c.name);
    const Settings read = localsend::readSettings(c.input);
    EXPECT_EQ(read.alias, c.expected.alias);
    // Compared inside EXPECT_TRUE so that a mismatch prints the UTF-16 folder as readable UTF-8.
    EXPECT_TRUE(read.folder == c.expected.folder) << base::toUtf8(read.folder);
    EXPECT_EQ(read.receive, c.expected.receive);
    EXPECT_EQ(read.pin, c.expected.pin);
    EXPECT_EQ(read.receiveOnAllNetworks, c.expected.receiveOnAllNetworks);
    // The comparisons above show which field differs; this one compares the records through their
    // own equality operator.
    EXPECT_TRUE(read == c.expected);
  }
}

}  // namespace
