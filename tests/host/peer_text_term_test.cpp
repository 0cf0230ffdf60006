// ferrolan-term in tmux, in lab host 1 with the real plug-in, while the hostile peer of
// tools/hostile_peer/text_peer.py in host 2 sends a text whose sender name and words
// hold escape sequences, C1, U+202E and zero-width characters. The bytes the program
// writes to its terminal (tmux pipe-pane, not the rendering) hold none of them, and
// the copy it makes (OSC 52, there is no X display) holds no control either.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "base/json.h"
#include "base/shown_text.h"
#include "base/text.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/host/term_lab.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using testing_support::Lab;

const std::string kPeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/text_peer.py";

std::string fromBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    std::size_t value = kDigits.find(c);
    if (value == std::string::npos) break;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

class PeerTextTerm : public TermLab {
 protected:
  void SetUp() override { makeLab(2, "10.213.47", true); }

  bool shows(const std::string& text, std::chrono::seconds patience = 20s) {
    return waitForScreen([&](const std::string& shown) { return shown.find(text) != std::string::npos; }, patience);
  }
};

TEST_F(PeerTextTerm, AHostileTextReachesTheTerminalInertAndItsCopyHoldsNoControl) {
  const std::string bytesFile = (scratch / "terminal.bytes").string();
  const std::string command = termCommand(1, "-u DISPLAY");
  // Started detached with its output piped to a file before the program runs.
  ASSERT_EQ(std::system((tmux() + " new-session -d -s term -x 120 -y 40 'sleep 1; exec " + command + "'").c_str()), 0);
  tmuxStarted = true;
  ASSERT_EQ(std::system((tmux() + " pipe-pane -o -t term 'cat >> " + bytesFile + "'").c_str()), 0);
  ASSERT_TRUE(shows("Other devices see this PC", 30s)) << screen();

  discovery_testing::PeerProcess peer({Lab::script(), "exec", lab->name(), "2", "python3", kPeer, "send", "--to",
                                       lab->address(1) + ":53317", "--text-only"});
  ASSERT_TRUE(peer.waitFor([](const base::Json& line) { return line.get("event").str() == "texted"; }, 30s));
  EXPECT_EQ(peer.finish(), 0);
  ASSERT_TRUE(shows("Text from Legit_peer [2J 31m")) << screen();
  // Up to the text's row (the first): its preview shows, and Enter copies it.
  for (int i = 0; i < 6 && screen().find("› ✉ Text from") == std::string::npos; ++i) {
    ASSERT_TRUE(sendKeys("Up"));
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(shows("› ✉ Text from Legit_peer")) << screen();
  EXPECT_TRUE(shows("hi [201~ ]52;c;ZXZpbA==  2J_evil_")) << screen();
  ASSERT_TRUE(sendKeys("Enter"));
  EXPECT_TRUE(shows("Copied (control characters left out)")) << screen();
  quitWithCtrlC();

  const std::string bytes = testing_support::TempFolder::read(bytesFile);
  ASSERT_NE(bytes.find("Legit_peer"), std::string::npos) << "nothing was captured";
  // The terminal's own sequences are the program's; none of the peer's got through.
  for (const char* planted : {"\x1b]0;owned", "\x1b[201~", "\x1b]52;c;ZXZpbA=="}) {
    EXPECT_EQ(bytes.find(planted), std::string::npos) << "found " << planted + 1;
  }
  for (char16_t unit : base::toWide(bytes)) {
    if (unit >= 0x80) {
      EXPECT_EQ(base::peerCharKind(unit), base::PeerChar::plain) << static_cast<unsigned>(unit);
    }
  }
  // The copy went out as OSC 52: its text holds no ESC or other control but line breaks.
  const std::size_t osc = bytes.find("\x1b]52;c;");
  ASSERT_NE(osc, std::string::npos) << "no copy was written";
  const std::string copied = fromBase64(bytes.substr(osc + 7, bytes.find('\a', osc) - osc - 7));
  EXPECT_EQ(copied,
            "hi[201~]52;c;ZXZpbA==2J\u202E"
            "evil\u200B\r\nsecond\u2028line");
}

}  // namespace
}  // namespace ferrolan_term
