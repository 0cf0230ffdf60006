// Floods against the real ferrolan program in a lab host, from a hostile device in
// another host (tools/hostile_peer/flood_peer.py): texts under a real device's name
// and fingerprint from many addresses, and requests cancelled half a second after they
// were made, each from an address and certificate of its own. What the program writes
// to the launcher is read back: the real device's text stays among the rows, the
// notifications stay few, and a real request that comes after the flood shows. And a
// Cancel ends only the receive whose row it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/plugin/ferrolan_runner.h"
#include "tests/plugin/plugin_lab.h"

namespace plugin_testing {
namespace {

using namespace std::chrono_literals;
using base::Json;
using testing_support::ScriptedHost;

const std::string kFloodPeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/flood_peer.py";
constexpr int kPluginHost = 1;
constexpr int kRealHost = 2;
constexpr int kHostileHost = 3;

class FloodInLab : public PluginLab {
 protected:
  void SetUp() override {
    if (std::system("command -v python3 >/dev/null 2>&1 && command -v openssl >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "the hostile peer needs python3 and openssl";
    }
    makeLab(3, "10.213.26");
    if (IsSkipped()) return;
    plugin = runInHost(kPluginHost, {kFerrolan});
    Json settings = Json::makeObject({{"folder", (scratch / "inbox").string()}, {"networks", "all"}});
    ASSERT_TRUE(plugin->writeLine(initializeLine(settings, (scratch / "data").string())));
    ASSERT_TRUE(waitForAnswer(*plugin, 1).has_value());
    ASSERT_TRUE(plugin->writeLine(queryLine(2, "")));
    ASSERT_TRUE(waitForAnswer(*plugin, 2).has_value());
    ASSERT_TRUE(plugin->waitForStandardError("localsend info: receiving on 1 network(s), port 53317\n"))
        << plugin->standardError();
  }

  std::unique_ptr<ScriptedHost> peer(int host, std::vector<std::string> arguments) {
    std::vector<std::string> command = {"python3", kFloodPeer};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--to", lab->address(kPluginHost) + ":53317"});
    return runInHost(host, command);
  }

  // The rows of a query, and how many "rendalo/notify" lines came before its answer.
  Json rows(int* notifications = nullptr) {
    const int id = nextId++;
    EXPECT_TRUE(plugin->writeLine(queryLine(id, "")));
    Json answer;
    waitForLine(*plugin, [&](const std::string& line) {
      std::optional<Json> message = Json::parse(line);
      if (!message) return false;
      if (notifications && message->get("method").str() == "rendalo/notify") ++*notifications;
      if (!message->get("id").isNumber() || message->get("id").number != id) return false;
      answer = message->get("result").get("items");
      return true;
    });
    return answer;
  }

  std::vector<Json> act(const std::string& action, const Json& item) {
    const int id = nextId++;
    Json params = Json::makeObject({{"action", action}, {"text", ""}, {"item", item}, {"trigger", ""}});
    EXPECT_TRUE(plugin->writeLine(
        Json::makeObject({{"jsonrpc", "2.0"}, {"id", id}, {"method", "action"}, {"params", params}}).dump()));
    std::optional<Json> answer = waitForAnswer(*plugin, id);
    return answer ? answer->get("effects").items() : std::vector<Json>{};
  }

  // Asks until a row whose id begins with prefix shows.
  std::optional<Json> waitForRow(const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const Json shownRows = rows();
      for (const Json& row : shownRows.items()) {
        if (row.get("id").str().rfind(prefix, 0) == 0) return row;
      }
      std::this_thread::sleep_for(300ms);
    }
    return std::nullopt;
  }

  std::unique_ptr<ScriptedHost> plugin;
  int nextId = 10;
};

TEST_F(FloodInLab, TextsUnderARealDevicesNameKeepItsText) {
  auto real = peer(kRealHost, {"text", "--alias", "Legit peer", "--text", "the real text", "--certified"});
  ASSERT_EQ(real->waitExit(30s), 0) << real->standardError();
  std::optional<std::string> sent = real->readLine(1s);
  ASSERT_TRUE(sent.has_value());
  const std::string fingerprint = Json::parse(*sent).value_or(Json()).get("fingerprint").str();
  ASSERT_EQ(fingerprint.size(), 64u) << *sent;

  auto hostile = peer(kHostileHost, {"texts", "--own", lab->address(kHostileHost), "--count", "5", "--alias",
                                     "Legit peer", "--fingerprint", fingerprint});
  ASSERT_EQ(hostile->waitExit(30s), 0) << hostile->standardError();
  int accepted = 0;
  while (std::optional<std::string> line = hostile->readLine(1s)) {
    if (line->find(R"("status": 204)") != std::string::npos) ++accepted;
  }
  ASSERT_EQ(accepted, 5) << "the receiver took fewer hostile texts than sent; nothing to push out";

  std::vector<std::string> texts;
  std::string shown;
  const Json shownRows = rows();
  for (const Json& row : shownRows.items()) {
    if (row.get("id").str().rfind("text-", 0) != 0) continue;
    texts.push_back(row.get("copy").str());
    shown += texts.back() + "|";
  }
  // The real one and the newest two of the device that claims its name.
  EXPECT_EQ(texts.size(), 3u) << shown;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "the real text"), texts.end()) << plugin->standardError();
}

TEST_F(FloodInLab, RequestsCancelledAtOnceRaiseFewNotificationsAndARealRequestShows) {
  auto hostile = peer(kHostileHost, {"cancels", "--own", lab->address(kHostileHost), "--count", "16"});
  ASSERT_EQ(hostile->waitExit(60s), 0) << hostile->standardError();
  ASSERT_TRUE(plugin->waitForStandardError("asked: 1 file(s), 10 bytes\n"));
  // Every request came and ended: the last one's end is logged.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto count = [&](const std::string& wanted) {
    std::size_t found = 0;
    const std::string log = plugin->standardError();
    for (std::size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++found;
    return found;
  };
  while (count("receive ended: kind 3") < count("asked: 1 file(s)") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  const std::size_t asked = count("asked: 1 file(s)");
  EXPECT_GE(asked, 8u) << plugin->standardError();

  int notifications = 0;
  rows(&notifications);
  while (waitForNotification(*plugin, "rendalo/notify", 1s)) ++notifications;
  EXPECT_GE(notifications, 1);
  EXPECT_LE(notifications, 5) << plugin->standardError();
  EXPECT_GE(count("no notification (too many lately)") + count("no notification (its request was not shown)") +
                count("no notification (no longer waiting)"),
            asked - 5)
      << plugin->standardError();

  // A real device asks next: its request is a row to answer.
  auto real = peer(kRealHost, {"request", "--alias", "Real phone"});
  std::optional<Json> request = waitForRow("req-");
  ASSERT_TRUE(request.has_value()) << plugin->standardError() << real->standardError();
  EXPECT_EQ(request->get("title").str(), "Receive 1 file from Real phone · 10 B");
}

// The sender here takes the answer and sends nothing: the receive runs until cancelled.
TEST_F(FloodInLab, CancelEndsOnlyTheReceiveItsRowShowed) {
  const std::vector<std::string> nothingNotified = {"replace", "keep"};
  auto effectTypes = [](const std::vector<Json>& effects) {
    std::vector<std::string> types;
    for (const Json& effect : effects) types.push_back(effect.get("type").str());
    return types;
  };
  Json idle = Json::makeObject({{"id", "recv"}, {"data", Json::makeObject({{"session", 1}})}});
  EXPECT_EQ(effectTypes(act("cancelReceive", idle)), nothingNotified);

  auto real = peer(kRealHost, {"request", "--alias", "Real phone"});
  std::optional<Json> request = waitForRow("req-");
  ASSERT_TRUE(request.has_value()) << plugin->standardError();
  act("accept", *request);
  std::optional<Json> receiving = waitForRow("recv");
  ASSERT_TRUE(receiving.has_value()) << plugin->standardError();
  const double session = receiving->get("data").get("session").number;
  EXPECT_EQ(session, request->get("data").get("request").number);

  // A row drawn for another receive (an earlier or a later one) ends nothing.
  for (double other : {session - 1, session + 1}) {
    Json stale = Json::makeObject({{"id", "recv"}, {"data", Json::makeObject({{"session", other}})}});
    EXPECT_EQ(effectTypes(act("cancelReceive", stale)), nothingNotified) << other;
  }
  ASSERT_TRUE(waitForRow("recv").has_value());
  EXPECT_EQ(plugin->standardError().find("receive ended"), std::string::npos) << plugin->standardError();

  std::vector<Json> effects = act("cancelReceive", *receiving);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects[0].get("text").str(), "Cancelled; partial files were deleted");
  EXPECT_TRUE(plugin->waitForStandardError("receive ended: kind 4"));
  EXPECT_EQ(effectTypes(act("cancelReceive", *receiving)), nothingNotified);
}

}  // namespace
}  // namespace plugin_testing
