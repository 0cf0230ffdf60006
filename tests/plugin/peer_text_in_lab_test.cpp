// The real ferrolan program in a lab host, driven as the launcher drives it, while the
// hostile peer of tools/hostile_peer/text_peer.py (another host) offers a file with a
// hostile name and sends a hostile text, both from a device whose alias holds escape
// sequences, C1, U+202E and zero-width characters. Every text the program hands the
// launcher to show (rows, previews, notifications) holds none of them raw; copying the
// text leaves its controls out and says so; the saved file name holds none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/shown_text.h"
#include "base/text.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/plugin/ferrolan_runner.h"
#include "tests/plugin/plugin_lab.h"

namespace plugin_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;

const std::string kPeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/text_peer.py";
constexpr int kShowingHost = 1;
constexpr int kTextingHost = 2;

// The characters of a shown text that the rule keeps off a screen (line feeds may
// break a preview into lines).
std::string rawPeerChars(const std::string& text) {
  std::string found;
  for (char16_t unit : base::toWide(text)) {
    if (unit == u'\n' || base::peerCharKind(unit) == base::PeerChar::plain) continue;
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X ", static_cast<unsigned>(unit));
    found += name;
  }
  return found;
}

// Every string the launcher shows, walked through the message: all but what goes
// to the clipboard (a row's "copy", a copy effect's "text"), which is checked alone.
void expectNothingRawShown(const Json& value, const std::string& line, bool clipboard = false) {
  if (value.isString() && !clipboard) {
    EXPECT_EQ(rawPeerChars(value.str()), "") << line;
  }
  if (value.isArray()) {
    for (const Json& item : value.items()) expectNothingRawShown(item, line);
  }
  if (value.isObject()) {
    const bool copyEffect = value.get("type").str() == "copy";
    for (const auto& [key, member] : value.members()) {
      expectNothingRawShown(member, line, key == "copy" || (copyEffect && key == "text"));
    }
  }
}

class PeerTextInLab : public PluginLab {
 protected:
  void SetUp() override {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the hostile peer needs python3";
    makeLab(2, "10.213.45");
  }

  // The next line the program writes that satisfies wanted; every line is checked.
  std::optional<Json> next(const std::function<bool(const Json&)>& wanted, std::chrono::seconds patience = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = plugin->readLine(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      std::optional<Json> message = Json::parse(*line);
      EXPECT_TRUE(message.has_value()) << *line;
      if (!message) continue;
      expectNothingRawShown(*message, *line);
      if (wanted(*message)) return message;
    }
    return std::nullopt;
  }

  Json request(const std::string& method, Json params) {
    const int id = nextId++;
    EXPECT_TRUE(plugin->writeLine(
        Json::makeObject({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}).dump()));
    auto answer =
        next([id](const Json& message) { return message.get("id").isNumber() && message.get("id").number == id; });
    return answer ? answer->get("result") : Json();
  }

  std::optional<Json> waitForRow(const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      Json rows =
          request("query", Json::makeObject({{"text", ""}, {"keyword", "ls"}, {"queryId", nextId}})).get("items");
      for (const Json& row : rows.items()) {
        if (row.get("id").str().rfind(prefix, 0) == 0) return row;
      }
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  std::vector<Json> act(const std::string& action, const Json& item) {
    return request("action", Json::makeObject({{"action", action}, {"text", ""}, {"item", item}, {"trigger", ""}}))
        .get("effects")
        .items();
  }

  std::unique_ptr<testing_support::ScriptedHost> plugin;
  int nextId = 10;
};

TEST_F(PeerTextInLab, AHostileDevicesNameFileAndTextReachTheLauncherInertAndTheCopyLosesItsControls) {
  plugin = runInHost(kShowingHost, {kFerrolan});
  const Json settings = Json::makeObject(
      {{"alias", "Desk"}, {"folder", (scratch / "inbox").string()}, {"networks", "all"}, {"receive", true}});
  ASSERT_TRUE(plugin->writeLine(initializeLine(settings, (scratch / "data").string())));
  ASSERT_TRUE(plugin->waitForStandardError("localsend info: receiving on 1 network(s), port 53317\n"))
      << plugin->standardError();

  discovery_testing::PeerProcess peer({testing_support::Lab::script(), "exec", lab->name(),
                                       std::to_string(kTextingHost), "python3", kPeer, "send", "--to",
                                       lab->address(kShowingHost) + ":53317"});
  auto asked = next([](const Json& message) { return message.get("method").str() == "rendalo/notify"; });
  ASSERT_TRUE(asked.has_value()) << plugin->standardError();
  EXPECT_EQ(asked->get("params").get("title").str().rfind("Wants to send 1 file · Legit_peer [2J 31m", 0), 0u)
      << asked->dump();
  std::optional<Json> requestRow = waitForRow("req-");
  ASSERT_TRUE(requestRow.has_value()) << plugin->standardError();
  EXPECT_NE(requestRow->get("preview").get("text").str().find("e 31mf_txt.exe_.txt"), std::string::npos)
      << requestRow->dump();
  act("accept", *requestRow);

  std::optional<Json> textRow;
  ASSERT_TRUE(peer.waitFor([](const Json& line) { return line.get("event").str() == "texted"; }, 60s));
  textRow = waitForRow("text-");
  ASSERT_TRUE(textRow.has_value()) << plugin->standardError();
  EXPECT_EQ(textRow->get("preview").get("text").str(), "hi [201~ ]52;c;ZXZpbA==  2J_evil_\nsecond_line");
  std::vector<Json> copied = act("copyText", *textRow);
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[0].get("text").str(),
            "hi[201~]52;c;ZXZpbA==2J\u202E"
            "evil\u200B\r\nsecond\u2028line");
  EXPECT_EQ(copied[1].get("text").str(), "Copied (control characters left out)");
  EXPECT_EQ(peer.finish(), 0);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch / "inbox")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"e_31mf_txt.exe_.txt"});

  ASSERT_TRUE(plugin->writeLine(R"({"jsonrpc":"2.0","id":9,"method":"shutdown"})"));
  EXPECT_TRUE(next([](const Json& message) { return message.get("id").isNumber() && message.get("id").number == 9; }));
  plugin->closeInput();
  EXPECT_EQ(plugin->waitExit(10s), 0);
}

}  // namespace
}  // namespace plugin_testing
