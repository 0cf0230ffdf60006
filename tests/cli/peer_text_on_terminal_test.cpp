// What a hostile device writes never acts on the terminal of a person running
// ferrolan-cli (end to end, in a lab of network namespaces): host 2 runs the hostile
// peer of tools/hostile_peer/text_peer.py, whose alias, model, version, file name and
// text hold ESC and 8-bit escape sequences, a right-to-left override and zero-width
// characters. host 1 runs "discover" and "receive" on a terminal of their own
// (script(1)), as readable lines and as --json; the test reads the bytes the terminal
// got and the names of the saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/shown_text.h"
#include "base/text.h"
#include "tests/cli/cli_lab.h"
#include "tests/engine/discovery/peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using discovery_testing::PeerProcess;
using testing_support::Lab;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

using cli_testing::kCli;
const std::string kPeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/text_peer.py";
const std::string kScript = "/usr/bin/script";
constexpr int kTerminalHost = 1;
constexpr int kTextSenderHost = 2;
// The text the peer sends, as the receiver keeps it (the JSON value on a terminal).
const std::string kHostileText =
    "hi\x1b[201~\x1b]52;c;ZXZpbA==\x07\xc2\x9b"
    "2J\u202E"
    "evil\u200B\r\nsecond\u2028line";

// Everything in the bytes that could act on a terminal or hide in a name: ill-formed
// UTF-8, controls other than line breaks (and the "ESC [ K" that clears our own
// status line), direction controls and invisible format characters.
std::vector<std::string> rawFaults(const std::string& bytes) {
  std::vector<std::string> faults;
  if (base::cleanUtf8(bytes) != bytes) faults.push_back("ill-formed UTF-8");
  for (std::size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', at + 1)) {
    if (bytes.compare(at + 1, 2, "[K") != 0) faults.push_back("ESC followed by " + bytes.substr(at + 1, 8));
  }
  for (char16_t unit : base::toWide(bytes)) {
    if (unit == u'\n' || unit == u'\r' || unit == 0x1B) continue;
    if (base::peerCharKind(unit) != base::PeerChar::plain) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(unit));
      faults.push_back(name);
    }
  }
  return faults;
}

class PeerTextOnTerminal : public cli_testing::CliLab {
 protected:
  void SetUp() override {
    if (!fs::exists(kScript)) GTEST_SKIP() << "script(1) is not installed";
    makeLab(2, "10.213.41", true);
  }

  // ferrolan-cli in our host on a terminal of its own; what the terminal got comes
  // back as script's output.
  std::unique_ptr<ScriptedHost> onTerminal(const std::vector<std::string>& arguments) {
    std::string command = "exec " + Lab::script() + " exec " + lab->name() + " " + std::to_string(kTerminalHost) +
                          " env XDG_DATA_HOME=" + (data / "share").string() +
                          " XDG_CACHE_HOME=" + (data / "cache").string() + " " + kCli;
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    ProgramOptions options;
    options.arguments = {"-qfec", command, "/dev/null"};
    return std::make_unique<ScriptedHost>(kScript, options);
  }

  std::vector<std::string> hostilePeer(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {Lab::script(), "exec", lab->name(), std::to_string(kTextSenderHost),
                                        "python3",     kPeer};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }

  // Reads the terminal until a line holds text (or it ends); all of it is kept.
  bool readUntil(ScriptedHost& program, const std::string& text, std::chrono::milliseconds guard = 30s) {
    while (auto line = program.readLine(guard)) {
      shown += *line + "\n";
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The receiver on the terminal takes the hostile peer's file and text, then stops.
  void receiveFromTheHostilePeer(const std::vector<std::string>& extra, const std::string& textShown) {
    std::vector<std::string> arguments = {"receive", "--accept", "--reserve", "0",
                                          "--alias", "Desk",     "--folder",  (data / "inbox").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto receiver = onTerminal(arguments);
    ASSERT_TRUE(receiver->started()) << receiver->startError();
    ASSERT_TRUE(readUntil(*receiver, "53317")) << shown;
    PeerProcess peer(hostilePeer({"send", "--to", lab->address(kTerminalHost) + ":53317"}));
    ASSERT_TRUE(peer.waitFor([](const Json& line) { return line.get("event").str() == "texted"; }, 60s))
        << "the hostile peer did not get its text through; " << shown;
    EXPECT_TRUE(readUntil(*receiver, textShown)) << shown;
    EXPECT_EQ(peer.finish(), 0);
    ASSERT_TRUE(receiver->write("\x03"));
    readUntil(*receiver, std::find(extra.begin(), extra.end(), "--json") == extra.end() ? "Stopped." : "\"stopped\"",
              10s);
    shown += receiver->pendingOutput();
    EXPECT_TRUE(receiver->waitExit(20s).has_value());
  }

  std::string shown;
};

TEST_F(PeerTextOnTerminal, DiscoverShowsAHostileDeviceWithoutItsControlsAsATableAndAsJson) {
  PeerProcess peer(hostilePeer({"announce", "--own", lab->address(kTextSenderHost)}));
  ASSERT_TRUE(peer.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 30s))
      << "the hostile peer did not start";

  auto table = onTerminal({"discover", "--seconds", "3"});
  ASSERT_TRUE(table->started()) << table->startError();
  EXPECT_TRUE(readUntil(*table, "Legit_peer [2J 31m")) << shown;
  EXPECT_TRUE(table->waitExit(30s).has_value());
  shown += table->pendingOutput();
  EXPECT_EQ(rawFaults(shown), std::vector<std::string>{}) << shown;
  // The name kept for the shell completions is the one the table showed, one line.
  const std::string kept = testing_support::TempFolder::read(data / "cache" / "ferrolan" / "device-names");
  EXPECT_EQ(kept.find("Legit_peer [2J 31m"), 0u) << kept;
  EXPECT_EQ(kept.find('\n'), kept.size() - 1) << kept;
  EXPECT_EQ(rawFaults(kept), std::vector<std::string>{}) << kept;

  // JSON lines on a terminal: the same values, written as escapes.
  shown.clear();
  auto json = onTerminal({"discover", "--json", "--seconds", "3"});
  ASSERT_TRUE(json->started()) << json->startError();
  ASSERT_TRUE(readUntil(*json, lab->address(kTextSenderHost))) << shown;
  EXPECT_TRUE(json->waitExit(30s).has_value());
  shown += json->pendingOutput();
  EXPECT_EQ(rawFaults(shown), std::vector<std::string>{}) << shown;
  EXPECT_NE(shown.find(R"("version":"2.1\u202e")"), std::string::npos) << shown;
  bool listed = false;
  for (std::size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = shown.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<Json> device = Json::parse(line);
    if (!device || device->get("address").str() != lab->address(kTextSenderHost)) continue;
    listed = true;
    EXPECT_EQ(device->get("version").str(), "2.1\u202E");
  }
  EXPECT_TRUE(listed) << shown;
  EXPECT_EQ(peer.finish(), 0);
}

TEST_F(PeerTextOnTerminal, ReceiveShowsTheHostileSendersWordsInertAndSavesAnInertName) {
  receiveFromTheHostilePeer({}, "second_line");
  EXPECT_EQ(rawFaults(shown), std::vector<std::string>{}) << shown;
  EXPECT_NE(shown.find("Legit_peer [2J 31m"), std::string::npos) << shown;
  EXPECT_NE(shown.find("hi [201~ ]52;c;ZXZpbA==  2J_evil_"), std::string::npos) << shown;

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data / "inbox")) names.push_back(entry.path().filename().string());
  ASSERT_EQ(names, std::vector<std::string>{"e_31mf_txt.exe_.txt"});
  EXPECT_EQ(testing_support::TempFolder::read(data / "inbox" / names[0]), "hostile file");
}

TEST_F(PeerTextOnTerminal, ReceiveJsonOnATerminalEscapesWhatThePeerWroteAndKeepsItsValue) {
  receiveFromTheHostilePeer({"--json"}, R"("event":"text")");
  EXPECT_EQ(rawFaults(shown), std::vector<std::string>{}) << shown;
  std::optional<Json> text;
  for (std::size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = shown.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<Json> event = Json::parse(line);
    if (event && event->get("event").str() == "text") text = event;
  }
  ASSERT_TRUE(text.has_value()) << shown;
  EXPECT_EQ(text->get("text").str(), kHostileText);
}

}  // namespace
