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

#include "sdk/json.h"
#include "sdk/shown_text.h"
#include "sdk/text.h"
#include "tests/engine/discovery/lab.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using testing_support::Lab;

const std::string kTerm = FERROLAN_BINARY_DIR "/ferrolan-term";
const std::string kPeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/text_peer.py";

std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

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

class PeerTextTerm : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason = Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the hostile peer needs python3";
    lab = std::make_unique<Lab>(2, "10.213.47");
    ASSERT_TRUE(lab->made()) << "the lab could not be made";
  }

  void TearDown() override {
    if (tmuxStarted) std::system((tmux() + " kill-server 2>/dev/null").c_str());
  }

  std::string tmux() const { return "tmux -L " + socket + " -f /dev/null"; }
  std::string screen() const { return outputOf(tmux() + " capture-pane -p -t term 2>/dev/null"); }

  bool waitForScreen(const std::function<bool(const std::string&)>& wanted, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (wanted(screen())) return true;
      std::this_thread::sleep_for(200ms);
    }
    return wanted(screen());
  }

  bool shows(const std::string& text, std::chrono::seconds patience = 20s) {
    return waitForScreen([&](const std::string& shown) { return shown.find(text) != std::string::npos; }, patience);
  }

  bool sendKeys(const std::string& keys) { return std::system((tmux() + " send-keys -t term " + keys).c_str()) == 0; }

  testing_support::TempFolder scratch;
  std::unique_ptr<Lab> lab;
  std::string socket = "ferrolan-term-text-" + std::to_string(::getpid());
  bool tmuxStarted = false;
};

TEST_F(PeerTextTerm, AHostileTextReachesTheTerminalInertAndItsCopyHoldsNoControl) {
  const std::string settings = scratch.write("config/settings.json", R"({"networks":"all"})").string();
  const std::string bytesFile = (scratch / "terminal.bytes").string();
  const std::string command = Lab::script() + " exec " + lab->name() + " 1 env -u DISPLAY XDG_DATA_HOME=" +
                              (scratch / "share1").string() + " HOME=" + scratch.path().string() +
                              " LANG=C.UTF-8 " + kTerm + " --keyword ls --locale en --data " +
                              (scratch / "data").string() + " --settings " + settings;
  // Started detached with its output piped to a file before the program runs.
  ASSERT_EQ(std::system((tmux() + " new-session -d -s term -x 120 -y 40 'sleep 1; exec " + command + "'").c_str()), 0);
  tmuxStarted = true;
  ASSERT_EQ(std::system((tmux() + " pipe-pane -o -t term 'cat >> " + bytesFile + "'").c_str()), 0);
  ASSERT_TRUE(shows("Other devices see this PC", 30s)) << screen();

  discovery_testing::PeerProcess peer({Lab::script(), "exec", lab->name(), "2", "python3", kPeer, "send", "--to",
                                       lab->address(1) + ":53317", "--text-only"});
  ASSERT_TRUE(peer.waitFor([](const rendalo::Json& line) { return line.get("event").str() == "texted"; }, 30s));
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
  ASSERT_TRUE(sendKeys("C-c"));
  waitForScreen([this](const std::string&) {
    return std::system((tmux() + " has-session -t term 2>/dev/null").c_str()) != 0;
  }, 10s);

  const std::string bytes = testing_support::TempFolder::read(bytesFile);
  ASSERT_NE(bytes.find("Legit_peer"), std::string::npos) << "nothing was captured";
  // The terminal's own sequences are the program's; none of the peer's got through.
  for (const char* planted : {"\x1b]0;owned", "\x1b[201~", "\x1b]52;c;ZXZpbA=="}) {
    EXPECT_EQ(bytes.find(planted), std::string::npos) << "found " << planted + 1;
  }
  for (char16_t unit : rendalo::toWide(bytes)) {
    if (unit >= 0x80) {
      EXPECT_EQ(rendalo::peerCharKind(unit), rendalo::PeerChar::plain) << static_cast<unsigned>(unit);
    }
  }
  // The copy went out as OSC 52: its text holds no ESC or other control but line breaks.
  const std::size_t osc = bytes.find("\x1b]52;c;");
  ASSERT_NE(osc, std::string::npos) << "no copy was written";
  const std::string copied = fromBase64(bytes.substr(osc + 7, bytes.find('\a', osc) - osc - 7));
  EXPECT_EQ(copied, "hi[201~]52;c;ZXZpbA==2J\u202E" "evil\u200B\r\nsecond\u2028line");
}

}  // namespace
}  // namespace ferrolan_term
