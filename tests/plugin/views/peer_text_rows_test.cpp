// A peer's name, text and file names in every row and notification that shows them:
// whatever the peer wrote, no control, direction or invisible format character
// reaches the launcher's screen raw, and the row's copy holds no terminal control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/shown_text.h"
#include "base/text.h"
#include "engine/core/device_info.h"
#include "plugin/views/notifications.h"
#include "plugin/views/receive_rows.h"
#include "tests/plugin/views/receive_rows_fixture.h"

namespace {

using localsend::Wording;
using namespace localsend_testing;

// ESC and 8-bit CSI sequences, an OSC title, a right-to-left override and zero-width
// characters, as a hostile peer sends them.
const std::string kHostile =
    "Legit\u200Bpeer\x1b[2J\xc2\x9b"
    "31m\x1b]0;owned\x07\u202Etxt.exe\uFEFF\u2066\x7f";

// The characters of the text that the rule keeps off a screen (allowed: line feeds).
std::vector<char32_t> rawPeerChars(const std::string& text, bool lineFeedsAllowed) {
  std::vector<char32_t> found;
  for (char16_t unit : base::toWide(text)) {
    if (lineFeedsAllowed && unit == u'\n') continue;
    if (base::peerCharKind(unit) != base::PeerChar::plain) found.push_back(unit);
  }
  return found;
}

localsend::DeviceInfo hostileSender() {
  // The name as the engine keeps it: parsed from what the peer sent.
  std::optional<localsend::DeviceInfo> info = localsend::parseDeviceInfo(base::Json::makeObject(
      {{"alias", kHostile}, {"fingerprint", "ABCDEF"}, {"deviceModel", kHostile}, {"deviceType", "desktop"}}));
  EXPECT_TRUE(info.has_value());
  return info.value_or(localsend::DeviceInfo{});
}

TEST(PeerTextRows, NothingAPeerWroteReachesTheScreenRaw) {
  const localsend::DeviceInfo sender = hostileSender();
  EXPECT_EQ(sender.alias.find("Legit_peer"), 0u) << sender.alias;

  localsend::IncomingRequest request;
  request.id = 3;
  request.sender = sender;
  request.deadline = kNow + 60 * kSecond;
  request.files.push_back({"0", kHostile + ".txt", 10, "text/plain"});
  request.files.push_back({"1",
                           "\xc2\x9b"
                           "e.txt",
                           10, "text/plain"});
  localsend::TextMessage message;
  message.id = 4;
  message.sender = sender;
  message.text = "first\r\n" + kHostile + "\nlast";
  const localsend::ReceivedText kept{4, sender.alias, message.text, kNow, "10.0.0.2"};

  for (const char* locale : {"en", "zh-CN"}) {
    SCOPED_TRACE(locale);
    const Wording words(locale);
    const rendalo::Item rows[] = {
        localsend::incomingRequestRow(words, request, kDefaultFolder, kDefaultFolder, kNow),
        localsend::receivedTextRow(words, kept, kNow),
    };
    for (const rendalo::Item& row : rows) {
      SCOPED_TRACE(row.id);
      EXPECT_EQ(rawPeerChars(row.title, false), std::vector<char32_t>{}) << row.title;
      EXPECT_EQ(rawPeerChars(row.subtitle, false), std::vector<char32_t>{}) << row.subtitle;
      EXPECT_EQ(rawPeerChars(row.preview(), true), std::vector<char32_t>{}) << row.preview();
    }
    // The launcher's own copy key gets the text without its controls, lines kept.
    EXPECT_EQ(rows[1].copy.find('\x1b'), std::string::npos);
    EXPECT_EQ(rows[1].copy.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(rows[1].copy.find("first\r\n"), 0u);
    EXPECT_EQ(rows[1].preview().find("first\nLegit_peer [2J"), 0u) << rows[1].preview();

    for (const std::optional<localsend::Toast>& toast :
         {localsend::incomingRequestToast(words, request, "ls"), localsend::textMessageToast(words, message, "ls")}) {
      ASSERT_TRUE(toast.has_value());
      EXPECT_EQ(rawPeerChars(toast->title, false), std::vector<char32_t>{}) << toast->title;
      EXPECT_EQ(rawPeerChars(toast->text, false), std::vector<char32_t>{}) << toast->text;
    }
  }
}

}  // namespace
