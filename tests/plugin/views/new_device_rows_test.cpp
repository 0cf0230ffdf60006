// Device rows against the devices sent to before: a device using a remembered name
// with another certificate, or one that had HTTPS and now offers plain HTTP, says
// "new device" after its label and keeps a row id of its own fingerprint, so it never
// stands in the remembered device's row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/views/query_rows.h"

namespace {

using localsend::Device;
using localsend::KnownDevices;
using localsend::QueryInputs;

// Sets just the fields these tests depend on. The type "mobile" is what the subtitles show as
// "Phone" or "手机", and HTTPS is the default because a case has to ask for the plain HTTP
// downgrade.
Device phone(std::string alias, std::string fingerprint, std::string protocol = "https") {
  Device device;
  device.info.alias = std::move(alias);
  device.info.fingerprint = std::move(fingerprint);
  device.info.deviceType = "mobile";
  device.info.protocol = std::move(protocol);
  return device;
}

// Legit peer sent to over HTTPS; Old tablet over plain HTTP.
KnownDevices sentTo() {
  KnownDevices known;
  // The third argument records whether the device was sent to over HTTPS. With true, the same
  // fingerprint offering plain HTTP later counts as new; with false, as for Old tablet, plain HTTP
  // is what was seen before and adds no label.
  known.remember("Legit peer", "FPLEGIT", true, 1000);
  known.remember("Old tablet", "FPTABLET", false, 2000);
  return known;
}

// The two parts of a row that these tests compare, copied out so that they outlive the list
// queryRows returns.
struct DeviceRowSeen {
  std::string id;
  std::string subtitle;
};

// Builds the complete list for the query and keeps the device rows in the order queryRows gave
// them, so tests may index the result by position.
std::vector<DeviceRowSeen> deviceRows(const QueryInputs& in) {
  std::vector<DeviceRowSeen> seen;
  for (const rendalo::Item& row : localsend::queryRows(in)) {
    // Starting rfind at position 0 makes it a prefix test: an id with "dev-" further in does not
    // match.
    if (row.id.rfind("dev-", 0) == 0) seen.push_back({row.id, row.subtitle});
  }
  return seen;
}

TEST(NewDeviceRows, ADeviceNotTheOneSentToUnderItsNameSaysSoInItsOwnRow) {
  struct Case {
    const char* what;
    const char* locale;
    Device device;
    std::string typed;
    std::string subtitle;
  };
  const std::vector<Case> cases = {
      {"the device sent to", "en", phone("Legit peer", "FPLEGIT"), "", "Phone · Copy files, or type after ls"},
      {"its fingerprint in other letter case", "en", phone("Legit peer", "fplegit"), "",
       "Phone · Copy files, or type after ls"},
      {"the name with another fingerprint", "en", phone("Legit peer", "FPOTHER"), "",
       "Phone · new device · Copy files, or type after ls"},
      {"the name with another fingerprint, zh", "zh", phone("Legit peer", "FPOTHER"), "",
       "手机 · 新设备 · 先复制文件，或在「ls」后面打字"},
      {"the name in capitals with a zero-width space", "en", phone("LEGIT\u200B PEER", "FPOTHER"), "",
       "Phone · new device · Copy files, or type after ls"},
      {"the fingerprint sent to over HTTPS, now plain HTTP", "en", phone("Legit peer", "FPLEGIT", "http"), "",
       "Phone · new device · Copy files, or type after ls"},
      {"a plain HTTP device still plain", "en", phone("Old tablet", "FPTABLET", "http"), "",
       "Phone · Copy files, or type after ls"},
      {"a name never sent to", "en", phone("Kitchen", "FPKITCHEN"), "", "Phone · Copy files, or type after ls"},
      {"with a text to send", "en", phone("Legit peer", "FPOTHER"), "hi",
       "Phone · new device · 2 characters · Enter sends this text"},
      {"with a text to send, zh", "zh", phone("Legit peer", "FPOTHER"), "hi",
       "手机 · 新设备 · 2 个字 · Enter 发送这段文字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueryInputs in;
    in.locale = c.locale;
    in.keyword = "ls";
    in.knownDevices = sentTo();
    in.devices = {c.device};
    // With nothing typed the payload keeps its default, and the subtitle asks the user to copy
    // files or type. Otherwise payloadOf has to come first, because wordPayload works on the
    // payload it made; "hi" then reads as 2 characters.
    if (!c.typed.empty()) {
      in.payload = localsend::payloadOf(c.typed, {}, 0, nullptr);
      localsend::wordPayload(localsend::Wording(c.locale), in.payload, std::nullopt);
    }
    const std::vector<DeviceRowSeen> rows = deviceRows(in);
    // An assertion rather than an expectation: rows[0] is read next and would be out of range in
    // an empty list. A failure here ends the test, later cases included.
    ASSERT_EQ(rows.size(), 1u);
    // The id takes the fingerprint as the device gave it, so "fplegit" yields "dev-fplegit" even
    // though it is recognised as FPLEGIT.
    EXPECT_EQ(rows[0].id, "dev-" + c.device.info.fingerprint);
    EXPECT_EQ(rows[0].subtitle, c.subtitle);
  }
}

// Both devices show the same alias, so a row id made from the name would make them collide. The
// newcomer is listed first, and the rows are expected in that order, not with the remembered
// device moved ahead.
TEST(NewDeviceRows, TheRememberedDeviceAndTheNewcomerOfItsNameEachKeepARow) {
  QueryInputs in;
  in.locale = "en";
  in.keyword = "ls";
  in.knownDevices = sentTo();
  in.devices = {phone("Legit peer", "FPOTHER"), phone("Legit peer", "FPLEGIT")};
  const std::vector<DeviceRowSeen> rows = deviceRows(in);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "dev-FPOTHER");
  EXPECT_EQ(rows[0].subtitle, "Phone · new device · Copy files, or type after ls");
  EXPECT_EQ(rows[1].id, "dev-FPLEGIT");
  EXPECT_EQ(rows[1].subtitle, "Phone · Copy files, or type after ls");

  // Nothing sent to yet: nobody is new.
  in.knownDevices = KnownDevices();
  // The devices are the same two as above and just the history is emptied, so the label that
  // FPOTHER had must come from the history and not from two devices sharing a name.
  for (const DeviceRowSeen& row : deviceRows(in)) EXPECT_EQ(row.subtitle.find("new device"), std::string::npos);
}

}  // namespace
