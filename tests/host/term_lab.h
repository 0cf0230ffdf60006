// ferrolan-term in tmux, in a host of a lab of network namespaces, with the real
// plug-in: a tmux server of the test's own (without the user's configuration), the
// screen as tmux shows it, keys sent to it, and the lab and scratch folder removed
// when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "tests/engine/discovery/lab.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {

inline const std::string kTerm = FERROLAN_BINARY_DIR "/ferrolan-term";

// The text as one word for sh.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The screen's lines without the spaces that fill them to the right.
inline std::vector<std::string> linesOf(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

inline bool showsLine(const std::string& screen, const std::string& wanted) {
  for (const std::string& line : linesOf(screen)) {
    if (line == wanted) return true;
  }
  return false;
}

class TermLab : public testing::Test {
 protected:
  // Makes the lab, or skips (no root, ip, tmux, or python3 when the test's peer needs
  // it) or fails the test and gives false.
  bool makeLab(int hosts, const std::string& subnet, bool needsPython = false) {
    std::string reason = testing_support::Lab::skipReason();
    if (reason.empty() && std::system("command -v tmux >/dev/null 2>&1") != 0) reason = "tmux is not installed";
    if (reason.empty() && needsPython && std::system("command -v python3 >/dev/null 2>&1") != 0)
      reason = "the hostile peer needs python3";
    if (!reason.empty()) {
      [&] { GTEST_SKIP() << reason; }();
      return false;
    }
    lab = std::make_unique<testing_support::Lab>(hosts, subnet);
    if (!lab->made()) ADD_FAILURE() << "the lab could not be made";
    return lab->made();
  }

  void TearDown() override {
    if (tmuxStarted) std::system((tmux() + " kill-server 2>/dev/null").c_str());
  }

  // ferrolan-term in the host for the English screen, with the data and settings in
  // the scratch folder ("networks": "all", since lab networks have no category).
  // environment goes first on env's line ("-u DISPLAY", say).
  std::string termCommand(int host, const std::string& environment = "") {
    const std::string settings = scratch.write("config/settings.json", R"({"networks":"all"})").string();
    return testing_support::Lab::script() + " exec " + lab->name() + " " + std::to_string(host) + " env " +
           environment + (environment.empty() ? "" : " ") + "XDG_DATA_HOME=" + (scratch / "share1").string() +
           " HOME=" + scratch.path().string() + " LANG=C.UTF-8 " + kTerm + " --keyword ls --locale en --data " +
           (scratch / "data").string() + " --settings " + settings;
  }

  std::string tmux() const { return "tmux -L " + socket + " -f /dev/null"; }
  std::string screen() const { return testing_support::shellOutput(tmux() + " capture-pane -p -t term 2>/dev/null"); }

  bool waitForScreen(const std::function<bool(const std::string&)>& wanted, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (wanted(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return wanted(screen());
  }

  bool sendKeys(const std::string& keys) { return std::system((tmux() + " send-keys -t term " + keys).c_str()) == 0; }

  // Ctrl+C, then true once the program (and so its tmux session) ended.
  bool quitWithCtrlC() {
    if (!sendKeys("C-c")) return false;
    return waitForScreen(
        [this](const std::string&) { return std::system((tmux() + " has-session -t term 2>/dev/null").c_str()) != 0; },
        std::chrono::seconds(10));
  }

  testing_support::TempFolder scratch;
  std::unique_ptr<testing_support::Lab> lab;
  std::string socket = "ferrolan-term-test-" + std::to_string(::getpid());
  bool tmuxStarted = false;
};

}  // namespace ferrolan_term
