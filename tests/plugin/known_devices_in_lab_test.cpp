// The plug-in remembers the device a send reached (known-devices.json in its data
// folder, read again after a restart), and a device that later uses that name with
// another certificate shows as a new device in a row of its own. The real ferrolan in
// lab host 1; ferrolan-cli receive as "Legit peer" in hosts 2 and 3, each with an
// identity of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/send/known_devices.h"
#include "tests/plugin/ferrolan_runner.h"
#include "tests/plugin/plugin_lab.h"

namespace plugin_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using testing_support::ScriptedHost;

constexpr int kRememberingHost = 1;

class KnownDevicesInLab : public PluginLab {
 protected:
  void SetUp() override { makeLab(3, "10.213.26"); }

  // Returns once it listens, so a peer started next finds it with its first announcement.
  void startPlugin() {
    plugin = runInHost(kRememberingHost, {kFerrolan});
    Json settings = Json::makeObject({{"folder", (scratch / "plugin-inbox").string()}, {"networks", "all"}});
    ASSERT_TRUE(plugin->writeLine(initializeLine(settings, data.string())));
    ASSERT_TRUE(waitForAnswer(*plugin, 1).has_value());
    ASSERT_TRUE(plugin->waitForStandardError("localsend info: receiving on 1 network(s), port 53317\n"))
        << plugin->standardError();
  }

  // "Legit peer" in the host, with the identity of that host's data folder; its fingerprint.
  std::string startLegitPeer(int host, std::unique_ptr<ScriptedHost>* peer) {
    *peer = runInHost(host, {kCli, "receive", "--accept", "--json", "--alias", "Legit peer", "--folder",
                             (scratch / "inbox").string()});
    std::optional<std::string> line = waitForLine(
        **peer, [](const std::string& text) { return text.find(R"("event":"listening")") != std::string::npos; });
    EXPECT_TRUE(line) << (*peer)->standardError();
    std::optional<Json> listening = line ? Json::parse(*line) : std::nullopt;
    return listening ? listening->get("fingerprint").str() : std::string();
  }

  // Asks (as the launcher re-asks) until the row of that id shows.
  std::optional<Json> waitForRow(const std::string& text, const std::string& id) {
    return plugin_testing::waitForRow(*plugin, nextId, text, id);
  }

  fs::path data = scratch / "data";
  std::unique_ptr<ScriptedHost> plugin;
  int nextId = 10;
};

TEST_F(KnownDevicesInLab, AfterASendTheSameNameWithAnotherCertificateIsANewDeviceEvenAfterARestart) {
  // The plug-in first, so the peer's announcement at its start finds it.
  startPlugin();
  std::unique_ptr<ScriptedHost> legit;
  const std::string legitPrint = startLegitPeer(2, &legit);
  ASSERT_FALSE(legitPrint.empty());
  std::optional<Json> row = waitForRow("hello", "dev-" + legitPrint);
  ASSERT_TRUE(row) << plugin->standardError();
  EXPECT_EQ(row->get("subtitle").str(), "Computer · Linux · 5 characters · Enter sends this text");
  const int sendId = nextId++;
  Json params = Json::makeObject({{"action", "send"}, {"text", "hello"}, {"item", *row}, {"trigger", ""}});
  ASSERT_TRUE(plugin->writeLine(
      Json::makeObject({{"jsonrpc", "2.0"}, {"id", sendId}, {"method", "action"}, {"params", params}}).dump()));
  ASSERT_TRUE(waitForAnswer(*plugin, sendId).has_value());
  ASSERT_TRUE(plugin->waitForStandardError("send ended: kind 1, 1 file(s)")) << plugin->standardError();

  const localsend::KnownDevices known = localsend::KnownDevices::load(data);
  ASSERT_EQ(known.entries().size(), 1u);
  EXPECT_EQ(known.entries()[0].alias, "Legit peer");
  EXPECT_EQ(known.entries()[0].fingerprint, legitPrint);
  EXPECT_TRUE(known.entries()[0].https);

  // A new start reads the list; another identity under the name gets a row of its own.
  plugin.reset();
  legit.reset();
  startPlugin();
  std::unique_ptr<ScriptedHost> impostor;
  const std::string impostorPrint = startLegitPeer(3, &impostor);
  ASSERT_FALSE(impostorPrint.empty());
  ASSERT_NE(impostorPrint, legitPrint);
  row = waitForRow("hello", "dev-" + impostorPrint);
  ASSERT_TRUE(row) << plugin->standardError();
  EXPECT_EQ(row->get("title").str(), "Send the text \"hello\" to Legit peer");
  EXPECT_EQ(row->get("subtitle").str(), "Computer · Linux · new device · 5 characters · Enter sends this text");
}

}  // namespace
}  // namespace plugin_testing
