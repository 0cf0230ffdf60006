// ferrolan-term in tmux in a lab, as a person starts and quits it: the language it
// takes from the locale, paths given at start that are not there, a second one on
// the same data folder, and Ctrl+C while a file waits for the peer to accept it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/host/term_lab.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using testing_support::Lab;

// The macro has to expand to a string literal: the compiler joins the two neighbouring literals
// into one path.
const std::string kCli = FERROLAN_BINARY_DIR "/ferrolan-cli";

// For lines whose tail varies, such as the folder after "Files received go to". rfind with
// position 0 can match only at the start of the line, so indentation counts and callers pass the
// leading spaces too.
bool showsLineStartingWith(const std::string& screen, const std::string& start) {
  for (const std::string& line : linesOf(screen)) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// Each test builds a command with term, runs it in a detached tmux session through startTerm and
// then judges it by polling the screen. The data folder is the same for every term call of a test,
// which is what lets a second run meet the first one's lock.
class TermStartAndQuit : public TermLab {
 protected:
  // ferrolan-term in the host without --locale, so the language is the locale's;
  // environment sets the locale variables (the others are unset).
  std::string term(int host, const std::string& environment, const std::string& paths = "") {
    const std::string settings = scratch.write("config/settings.json", R"({"networks":"all"})").string();
    // env drops the three variables before it applies environment; an LC_ALL inherited from
    // whoever runs the tests would otherwise win over the LANG a test sets. paths goes into the
    // shell command as it is, so callers quote it.
    return Lab::script() + " exec " + lab->name() + " " + std::to_string(host) +
           " env -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " XDG_DATA_HOME=" + (scratch / "share1").string() +
           " HOME=" + scratch.path().string() + " " + kTerm + " --data " + (scratch / "data").string() +
           " --settings " + settings + (paths.empty() ? "" : " " + paths);
  }

  // Success means only that tmux made the session: -d returns at once, so callers still wait for
  // the screen. The command is quoted because it passes through the shell of std::system as one
  // argument of tmux.
  bool startTerm(const std::string& command) {
    tmuxStarted = true;
    return std::system((tmux() + " new-session -d -s term -x 120 -y 30 " + quoted(command)).c_str()) == 0;
  }

  std::string pane(const std::string& session) const {
    return testing_support::shellOutput(tmux() + " capture-pane -p -t " + session + " 2>/dev/null");
  }
};

TEST_F(TermStartAndQuit, TheCLocaleGivesAnEnglishScreen) {
  if (!makeLab(1, "10.213.83")) return;
  ASSERT_TRUE(startTerm(term(1, "LANG=C")));
  // All the conditions must hold on one capture, so a half-drawn screen does not pass. The check
  // for Chinese text below relies on this wait, as an empty screen would pass it too.
  EXPECT_TRUE(waitForScreen(
      [](const std::string& shown) {
        return showsLineStartingWith(shown, "    Files received go to") && linesOf(shown).size() > 2 &&
               shown.find("Esc clears · F3 files · Ctrl+C quits") != std::string::npos;
      },
      30s))
      << screen();
  EXPECT_EQ(screen().find("接收"), std::string::npos) << screen();
  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on Ctrl+C";
}

TEST_F(TermStartAndQuit, AMissingPathIsNamedAndASecondTermOnTheSameDataSaysTheFirstRuns) {
  if (!makeLab(1, "10.213.84")) return;
  const std::string missing = (scratch / "gone.jpg").string();
  ASSERT_TRUE(startTerm(term(1, "LANG=C.UTF-8", quoted(missing))));
  ASSERT_TRUE(waitForScreen(
      [&](const std::string& shown) { return showsLine(shown, "✉ Not offered: " + missing + " (not found)"); }, 30s))
      << screen();
  // Nothing is left to offer: no row of files of 0 B.
  EXPECT_TRUE(
      waitForScreen([](const std::string& shown) { return showsLineStartingWith(shown, "    Files received"); }, 10s))
      << screen();
  EXPECT_EQ(screen().find("0 B"), std::string::npos) << screen();

  std::ifstream lockFile(scratch / "data" / "term.lock");
  const std::string pid = std::string(std::istreambuf_iterator<char>(lockFile), {});
  ASSERT_FALSE(pid.empty());
  // The process number is the lock file's first line: "4711\n" gives "4711". Without a line break
  // find returns npos and the whole content is taken.
  const std::string firstPid = pid.substr(0, pid.find('\n'));
  std::error_code failed;
  // The exe link names the program that really runs under that number, so the number of a wrapping
  // shell or env would fail here. With the error code a missing process gives an empty name and a
  // failed check, not an exception.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + firstPid + "/exe", failed).filename(), "ferrolan-term");

  for (const auto& [locale, said] :
       {std::pair<std::string, std::string>{
            "LANG=C.UTF-8",
            "ferrolan-term is already running on " + (scratch / "data").string() + " (process " + firstPid + ")\n"},
        {"LC_ALL=zh_CN.UTF-8",
         "ferrolan-term 已经在 " + (scratch / "data").string() + " 上运行（进程 " + firstPid + "）\n"}}) {
    int status = -1;
    // Runs outside tmux and blocks until the program ends. Standard error is merged in, so the
    // exact comparison covers everything it printed on either stream.
    const std::string output = testing_support::shellOutput(term(1, locale) + " </dev/null 2>&1", &status);
    EXPECT_EQ(output, said);
    EXPECT_EQ(status, 1) << output;
  }
  EXPECT_TRUE(std::system((tmux() + " has-session -t term 2>/dev/null").c_str()) == 0) << "the first one ended";
  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on Ctrl+C";
}

TEST_F(TermStartAndQuit, CtrlCWhileAFileWaitsForThePeerAsksFirstAndTheSecondCancelsAndQuits) {
  if (!makeLab(2, "10.213.85")) return;
  // The peer asks on its own terminal and nobody answers: the send waits.
  const std::string peer = Lab::script() + " exec " + lab->name() +
                           " 2 env XDG_DATA_HOME=" + (scratch / "share2").string() +
                           " HOME=" + scratch.path().string() + " " + kCli + " receive --folder " +
                           (scratch / "inbox").string() + " --alias Peer";
  tmuxStarted = true;
  ASSERT_EQ(std::system((tmux() + " new-session -d -s peer -x 100 -y 20 " + quoted(peer)).c_str()), 0);
  const std::string photo = scratch.write("photo.jpg", std::string(100000, 'x')).string();
  ASSERT_TRUE(startTerm(term(1, "LANG=C.UTF-8", quoted(photo))));
  ASSERT_TRUE(
      waitForScreen([](const std::string& shown) { return showsLine(shown, "› ▭ Send photo.jpg to Peer"); }, 30s))
      << screen();
  ASSERT_TRUE(sendKeys("Enter"));
  // The transfer must be seen waiting before Ctrl+C is sent, since the question is about a running
  // transfer.
  ASSERT_TRUE(
      waitForScreen([](const std::string& shown) { return showsLine(shown, "› ↑ Waiting for Peer to accept…"); }, 20s))
      << screen();

  const std::string question = "a transfer is running: Ctrl+C again quits and cancels it";
  ASSERT_TRUE(sendKeys("C-c"));
  ASSERT_TRUE(waitForScreen([&](const std::string& shown) { return showsLine(shown, question); }, 10s)) << screen();
  // Another key takes the question down and keeps the program.
  ASSERT_TRUE(sendKeys("Down"));
  // Waiting for the question to go also keeps the next wait honest: a question left on the screen
  // would be taken for the answer to the next Ctrl+C.
  EXPECT_TRUE(waitForScreen([&](const std::string& shown) { return !showsLine(shown, question); }, 10s)) << screen();
  ASSERT_TRUE(sendKeys("C-c"));
  ASSERT_TRUE(waitForScreen([&](const std::string& shown) { return showsLine(shown, question); }, 10s)) << screen();
  EXPECT_TRUE(quitWithCtrlC()) << "ferrolan-term did not end on the second Ctrl+C\n" << screen();
  // The lambda ignores the screen it is given and reads the peer's pane; waitForScreen serves only
  // as the retry loop.
  EXPECT_TRUE(
      waitForScreen([&](const std::string&) { return pane("peer").find("cancelled") != std::string::npos; }, 10s))
      << pane("peer");
}

}  // namespace
}  // namespace ferrolan_term
