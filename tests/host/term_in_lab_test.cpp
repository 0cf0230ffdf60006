// ferrolan-term as a person uses it: in tmux, in lab host 1, with the real plug-in,
// and ferrolan-cli receiving in host 2. What is typed shows the device's send row,
// Enter sends the text, and it arrives on the other side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/host/term_lab.h"
#include "tools/scripted_host/scripted_host.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using testing_support::Lab;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

const std::string kCli = FERROLAN_BINARY_DIR "/ferrolan-cli";

class TermInLab : public TermLab {
 protected:
  // When makeLab() skips, for want of root or tmux for example, googletest does not run the test
  // body.
  void SetUp() override { makeLab(2, "10.213.41"); }

  // Added to failure messages. If the log does not exist the stream reads as empty and only the
  // heading is left.
  std::string pluginLog() const {
    std::ifstream log(scratch / "data" / "term.log");
    return "\nthe plug-in's log:\n" + std::string(std::istreambuf_iterator<char>(log), {});
  }
};

TEST_F(TermInLab, ATextTypedGoesToTheDeviceShownWhenEnterIsPressed) {
  ProgramOptions peerOptions;
  peerOptions.arguments = {"exec",    lab->name(), "2",        kCli,
                           "receive", "--accept",  "--folder", (scratch / "peer-inbox").string(),
                           "--alias", "Peer"};
  // The peer's data folder is share2, while termCommand() uses share1, so the two sides share no
  // stored state.
  peerOptions.environment = {"XDG_DATA_HOME=" + (scratch / "share2").string(), "HOME=" + scratch.path().string()};
  ScriptedHost peer(Lab::script(), peerOptions);
  ASSERT_TRUE(peer.started()) << peer.startError();
  std::optional<std::string> listening = peer.readLine(20s);
  // The terminal is started only after the peer has said that it listens.
  ASSERT_TRUE(listening && listening->find(R"("event":"listening")") != std::string::npos) << peer.standardError();

  const std::string command = termCommand(1);
  // std::system() hands the line to sh, so the whole command is quoted to reach tmux as one word.
  ASSERT_EQ(std::system((tmux() + " new-session -d -s term -x 120 -y 40 " + quoted(command)).c_str()), 0);
  // TearDown() ends the tmux server only when this is set.
  tmuxStarted = true;

  // The device's row may be the chosen one or not, so both beginnings are accepted.
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return showsLine(shown, "› ▭ Peer") || showsLine(shown, "  ▭ Peer"); }, 30s))
      << screen() << pluginLog();
  // With -l tmux types the text literally; "Enter" below goes without it, as the name of a key.
  ASSERT_TRUE(sendKeys("-l " + quoted("hello lab 你好")));
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return showsLine(shown, "› ▭ Send the text \"hello lab 你好\" to Peer"); }, 10s))
      << screen();
  ASSERT_TRUE(sendKeys("Enter"));

  std::optional<std::string> text;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && !text) {
    // Other events may come before the text, so lines are read, up to a second each, until it
    // appears or 20 s have passed.
    std::optional<std::string> line = peer.readLine(1s);
    if (line && line->find(R"("event":"text")") != std::string::npos) text = line;
  }
  ASSERT_TRUE(text.has_value()) << "nothing arrived; the screen:\n" << screen() << pluginLog();
  EXPECT_NE(text->find(R"("text":"hello lab 你好")"), std::string::npos) << *text;
  // The launcher hides after a send: the query is empty again.
  EXPECT_TRUE(waitForScreen([](const std::string& shown) { return linesOf(shown).at(0) == "ls"; }, 10s)) << screen();

  // A single Ctrl+C must be enough here: the text has arrived and no transfer is running that
  // would bring up the question.
  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on Ctrl+C";
}

}  // namespace
}  // namespace ferrolan_term
