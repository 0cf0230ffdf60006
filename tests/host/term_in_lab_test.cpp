// ferrolan-term as a person uses it: in tmux, in lab host 1, with the real plug-in,
// and ferrolan-cli receiving in host 2. What is typed shows the device's send row,
// Enter sends the text, and it arrives on the other side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/host/term_lab.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using testing_support::ScriptedHost;

class TermInLab : public TermLab {
 protected:
  void SetUp() override { makeLab(2, "10.213.41"); }
};

TEST_F(TermInLab, ATextTypedGoesToTheDeviceShownWhenEnterIsPressed) {
  std::unique_ptr<ScriptedHost> peer = startReceivingPeer(2);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(startTermBesidePeer(termCommand(1)));
  ASSERT_TRUE(sendKeys("-l " + quoted("hello lab 你好")));
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return showsLine(shown, "› ▭ Send the text \"hello lab 你好\" to Peer"); }, 10s))
      << screen();
  ASSERT_TRUE(sendKeys("Enter"));

  std::optional<std::string> text = peerEvent(*peer, "text", 20s);
  ASSERT_TRUE(text.has_value()) << "nothing arrived; the screen:\n" << screen() << pluginLog();
  EXPECT_NE(text->find(R"("text":"hello lab 你好")"), std::string::npos) << *text;
  // The launcher hides after a send: the query is empty again.
  EXPECT_TRUE(waitForScreen([](const std::string& shown) { return linesOf(shown).at(0) == "ls"; }, 10s)) << screen();

  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on Ctrl+C";
}

}  // namespace
}  // namespace ferrolan_term
