// The plug-in's send row of a real device while a hostile device works the network
// (end to end, in a lab of network namespaces): the real ferrolan in host 1, the real
// "Legit peer" (ferrolan-cli receive) in host 2, and in host 3 the hostile peer of
// tools/hostile_peer/table_peer.py, which floods the network with made-up devices from
// 70 addresses and announces Legit peer's fingerprint and name over plain HTTP at its
// own listener. The row keeps the real device, and Enter on it sends there; nothing
// reaches the hostile listener.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/engine/discovery/peer_process.h"
#include "tests/plugin/ferrolan_runner.h"
#include "tests/plugin/plugin_lab.h"

namespace plugin_testing {
namespace {

using namespace std::chrono_literals;
using base::Json;
using discovery_testing::PeerProcess;
using testing_support::ScriptedHost;

const std::string kTablePeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/table_peer.py";
constexpr int kLauncherHost = 1;
constexpr int kLegitHost = 2;
constexpr int kFloodingHost = 3;

class HostileDiscoveryInLab : public PluginLab {
 protected:
  void SetUp() override {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the hostile peer needs python3";
    makeLab(3, "10.213.29");
  }

  // The row of that id, asked for (as the launcher re-asks) until it shows.
  std::optional<Json> waitForRow(const std::string& text, const std::string& id) {
    return plugin_testing::waitForRow(*plugin, nextId, text, id);
  }

  std::unique_ptr<ScriptedHost> plugin;
  int nextId = 10;
};

TEST_F(HostileDiscoveryInLab, TheSendRowOfTheRealDeviceSendsThereWhileAHostileOneFloodsAndClaimsIt) {
  plugin = runInHost(kLauncherHost, {kFerrolan});
  Json settings = Json::makeObject({{"folder", (scratch / "plugin-inbox").string()}, {"networks", "all"}});
  ASSERT_TRUE(plugin->writeLine(initializeLine(settings, (scratch / "data").string())));
  ASSERT_TRUE(waitForAnswer(*plugin, 1).has_value());
  ASSERT_TRUE(plugin->waitForStandardError("localsend info: receiving on 1 network(s), port 53317\n"))
      << plugin->standardError();

  auto legit = runInHost(kLegitHost, {kCli, "receive", "--accept", "--json", "--alias", "Legit peer", "--folder",
                                      (scratch / "inbox").string()});
  std::optional<std::string> line = waitForLine(
      *legit, [](const std::string& text) { return text.find(R"("event":"listening")") != std::string::npos; });
  ASSERT_TRUE(line) << legit->standardError();
  const std::string legitPrint = Json::parse(*line)->get("fingerprint").str();
  ASSERT_EQ(legitPrint.size(), 64u);
  ASSERT_TRUE(waitForRow("hello", "dev-" + legitPrint)) << plugin->standardError();

  // The flood and the claim go on while the row is asked for and Enter is pressed.
  PeerProcess hostile({testing_support::Lab::script(),
                       "exec",
                       lab->name(),
                       std::to_string(kFloodingHost),
                       "python3",
                       kTablePeer,
                       "announce",
                       "--own",
                       lab->address(kFloodingHost),
                       "--fakes",
                       "70",
                       "--first",
                       "100",
                       "--rounds",
                       "16",
                       "--interval",
                       "0.3",
                       "--fresh",
                       "--claim",
                       legitPrint,
                       "--claim-alias",
                       "Legit peer"});
  // Two rounds: the table has heard the flood and the claim before the row is asked for.
  ASSERT_TRUE(hostile.waitFor(
      [](const Json& event) { return event.get("event").str() == "round" && event.get("round").number >= 2; }, 20s))
      << "the hostile peer did not start";
  std::optional<Json> row = waitForRow("hello", "dev-" + legitPrint);
  ASSERT_TRUE(row) << "the real device's row went: " << plugin->standardError();
  EXPECT_EQ(row->get("title").str(), "Send the text \"hello\" to Legit peer");

  const int sendId = nextId++;
  Json params = Json::makeObject({{"action", "send"}, {"text", "hello"}, {"item", *row}, {"trigger", ""}});
  ASSERT_TRUE(plugin->writeLine(
      Json::makeObject({{"jsonrpc", "2.0"}, {"id", sendId}, {"method", "action"}, {"params", params}}).dump()));
  ASSERT_TRUE(waitForAnswer(*plugin, sendId).has_value());
  EXPECT_TRUE(plugin->waitForStandardError("send ended: kind 1, 1 file(s)")) << plugin->standardError();
  std::optional<std::string> text =
      waitForLine(*legit, [](const std::string& text) { return text.find(R"("event":"text")") != std::string::npos; });
  ASSERT_TRUE(text) << "the real device never got the text";
  EXPECT_EQ(Json::parse(*text)->get("text").str(), "hello");

  ASSERT_TRUE(hostile.waitFor([](const Json& event) { return event.get("event").str() == "done"; }, 30s));
  EXPECT_EQ(hostile.finish(), 0);
  for (const Json& event : hostile.lines()) {
    if (event.get("event").str() != "request") continue;
    // A registration answering its announcement is all it may see, never an offer
    // (prepare-upload) or an upload.
    EXPECT_EQ(event.get("path").str().find("upload"), std::string::npos) << event.dump();
  }
}

}  // namespace
}  // namespace plugin_testing
