// Files and pastes in ferrolan-term as a person uses them: in tmux, in lab host 1 with
// the real plug-in, ferrolan-cli receiving in host 2. F3's picker chooses two files in
// a nested folder and they arrive; a pasted text (bracketed, as tmux pastes it for a
// program that asks) arrives with its line breaks; a paste of dropped paths is offered
// as files and, taken, sends them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/host/term_lab.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using testing_support::ScriptedHost;
using testing_support::TempFolder;

class TermFilesInLab : public TermLab {
 protected:
  void SetUp() override { makeLab(2, "10.213.52"); }

  bool shows(const std::string& line, std::chrono::seconds patience = 10s) {
    return waitForScreen([&](const std::string& shown) { return showsLine(shown, line); }, patience);
  }

  // tmux pastes its buffer bracketed only when the program turned bracketed paste on.
  bool paste(const std::string& text) {
    return std::system((tmux() + " set-buffer -b drop -- " + quoted(text)).c_str()) == 0 &&
           std::system((tmux() + " paste-buffer -p -d -b drop -t term").c_str()) == 0;
  }

  // Both files arrived in the peer's inbox with what they hold.
  void expectReceived(ScriptedHost& peer, const std::vector<std::pair<std::string, std::string>>& files) {
    std::optional<std::string> outcome = peerEvent(peer, "outcome", 30s);
    ASSERT_TRUE(outcome.has_value()) << "nothing arrived; the screen:\n" << screen() << pluginLog();
    EXPECT_NE(outcome->find(R"("kind":"done")"), std::string::npos) << *outcome;
    for (const auto& [name, content] : files) {
      const std::filesystem::path arrived = scratch / "peer-inbox" / name;
      ASSERT_TRUE(std::filesystem::exists(arrived)) << name << " " << *outcome;
      EXPECT_EQ(TempFolder::read(arrived), content) << name;
    }
  }
};

TEST_F(TermFilesInLab, APastedTextKeepsItsLineBreaksAndThePickerSendsTwoFilesFromANestedFolder) {
  scratch.write("pick/outer/inner/one.txt", "first file\n");
  scratch.write("pick/outer/inner/two 二.txt", "second file\n");
  scratch.write("pick/outer/inner/left.txt", "not chosen\n");
  scratch.write("pick/outer/other.txt", "not chosen either\n");
  std::unique_ptr<ScriptedHost> peer = startReceivingPeer(2);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(startTermBesidePeer(termCommand(1)));
  ASSERT_NE(linesOf(screen()).back().find("F3 files"), std::string::npos) << screen();

  // The text first: the answer to a send of files (hide) can come after the peer has
  // them, and it clears a text pasted before it came.
  ASSERT_TRUE(paste("line one\nline two"));
  ASSERT_TRUE(
      waitForScreen([](const std::string& shown) { return linesOf(shown).at(0) == "ls line one↵line two"; }, 10s))
      << screen();
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return shown.find("› ▭ Send the text \"line one") != std::string::npos; }, 10s))
      << screen();
  ASSERT_TRUE(sendKeys("Enter"));
  std::optional<std::string> text = peerEvent(*peer, "text", 20s);
  ASSERT_TRUE(text.has_value()) << "no text arrived; the screen:\n" << screen() << pluginLog();
  EXPECT_NE(text->find(R"("text":"line one\nline two")"), std::string::npos) << *text;
  ASSERT_TRUE(waitForScreen([](const std::string& shown) { return linesOf(shown).at(0) == "ls"; }, 10s)) << screen();

  ASSERT_TRUE(sendKeys("F3"));
  ASSERT_TRUE(
      waitForScreen([](const std::string& shown) { return linesOf(shown).at(0).rfind("Choose files /", 0) == 0; }, 10s))
      << screen();
  // "//" starts the path line again at the root; Tab completes "ou" to the folder.
  const std::string pick = (scratch / "pick").string();
  ASSERT_TRUE(sendKeys("-l " + quoted("/" + pick + "/ou")));
  ASSERT_TRUE(sendKeys("Tab"));
  ASSERT_TRUE(shows("›   inner/")) << screen();
  ASSERT_TRUE(sendKeys("Enter"));
  ASSERT_TRUE(shows("›   left.txt")) << screen();
  ASSERT_TRUE(sendKeys("Down"));
  ASSERT_TRUE(sendKeys("Space"));
  ASSERT_TRUE(sendKeys("Space"));
  ASSERT_TRUE(shows("› ✓ two 二.txt")) << screen();
  ASSERT_TRUE(shows("  ✓ one.txt")) << screen();
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return linesOf(shown).back().rfind("2 marked · Enter sends them", 0) == 0; }, 10s))
      << screen();
  ASSERT_TRUE(sendKeys("Enter"));

  // Once the text's send is over, the device takes the files.
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) {
        return showsLine(shown, "› ▭ Send one.txt, two 二.txt to Peer") &&
               shown.find("Wait until") == std::string::npos;
      },
      20s))
      << screen() << pluginLog();
  ASSERT_TRUE(sendKeys("Enter"));
  expectReceived(*peer, {{"one.txt", "first file\n"}, {"two 二.txt", "second file\n"}});
  // While the send's row still offers to cancel it, Ctrl+C would ask first.
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return shown.find("↑ Peer took 2 files") != std::string::npos; }, 20s))
      << screen();
  EXPECT_FALSE(std::filesystem::exists(scratch / "peer-inbox" / "left.txt"));

  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on Ctrl+C";
}

TEST_F(TermFilesInLab, APasteOfDroppedPathsIsOfferedAsFilesAndEnterSendsThem) {
  const std::string first = scratch.write("dropped/a b.txt", "dropped one\n").string();
  const std::string second = scratch.write("dropped/c.txt", "dropped two\n").string();
  std::unique_ptr<ScriptedHost> peer = startReceivingPeer(2);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(startTermBesidePeer(termCommand(1)));

  // As a terminal writes two files dropped on it: quoted, space after each.
  ASSERT_TRUE(paste("'" + first + "' '" + second + "' "));
  ASSERT_TRUE(shows("Send these 2 files? Enter yes, Esc keep as text")) << screen();
  EXPECT_EQ(linesOf(screen()).at(0), "ls");
  ASSERT_TRUE(sendKeys("Enter"));
  ASSERT_TRUE(shows("› ▭ Send a b.txt, c.txt to Peer", 20s)) << screen() << pluginLog();
  ASSERT_TRUE(sendKeys("Enter"));
  expectReceived(*peer, {{"a b.txt", "dropped one\n"}, {"c.txt", "dropped two\n"}});
  // While the send's row still offers to cancel it, Ctrl+C would ask first.
  ASSERT_TRUE(waitForScreen(
      [](const std::string& shown) { return shown.find("↑ Peer took 2 files") != std::string::npos; }, 20s))
      << screen();

  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on Ctrl+C";
}

}  // namespace
}  // namespace ferrolan_term
