// The real ferrolan program in a lab host, driven as the launcher drives it, with
// ferrolan-cli as the device nearby in other hosts: texts and requests arrive as
// notifications, settings reach the engine within one network pass, and "shutdown"
// ends the program promptly while a sender waits for an answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/plugin/ferrolan_runner.h"
#include "tests/plugin/plugin_lab.h"
#include "tests/support/temp_folder.h"

namespace plugin_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using testing_support::ScriptedHost;

constexpr int kPluginLabHost = 1;

class PluginInLab : public PluginLab {
 protected:
  void SetUp() override { makeLab(7, "10.213.21"); }

  // Lab networks have no category, so receiving there needs "networks": "all".
  Json settings(const std::string& alias, bool receive = true) {
    return Json::makeObject(
        {{"alias", alias}, {"folder", (scratch / "inbox").string()}, {"networks", "all"}, {"receive", receive}});
  }

  // The plug-in, initialized, asked once under the keyword "ls", and listening.
  std::unique_ptr<ScriptedHost> startPlugin() {
    auto plugin = runInHost(kPluginLabHost, {kFerrolan});
    EXPECT_TRUE(plugin->writeLine(initializeLine(settings("Desk"), (scratch / "data").string())));
    EXPECT_TRUE(waitForAnswer(*plugin, 1).has_value());
    EXPECT_TRUE(plugin->writeLine(queryLine(2, "")));
    EXPECT_TRUE(waitForAnswer(*plugin, 2).has_value());
    EXPECT_TRUE(plugin->waitForStandardError("localsend info: receiving on 1 network(s), port 53317\n"))
        << plugin->standardError();
    return plugin;
  }

  std::unique_ptr<ScriptedHost> sendText(int host, const std::string& text) {
    return runInHost(host, {kCli, "send", "--alias", "ferrolan-cli", lab->address(kPluginLabHost), "--text", text});
  }
};

TEST_F(PluginInLab, ATextIsNotifiedAndASixthInAMinuteIsOnlyLogged) {
  auto plugin = startPlugin();
  ASSERT_EQ(sendText(2, "hello")->waitExit(30s), 0);
  EXPECT_EQ(waitForNotification(*plugin, "rendalo/notify").value_or(""),
            R"({"jsonrpc":"2.0","method":"rendalo/notify","params":{"click":[{"text":"ls ","type":"setQuery"}],)"
            R"("text":"5 characters · Click to see it in ls; Enter copies","title":"Sent you text · ferrolan-cli",)"
            R"("toast":true}})");
  EXPECT_TRUE(plugin->waitForStandardError("localsend info: text message: 5 characters\n"));

  // Each text comes from another host: a device may send one text every few seconds.
  for (int host = 3; host <= 7; ++host) ASSERT_EQ(sendText(host, "text " + std::to_string(host))->waitExit(30s), 0);
  int notifications = 1;
  while (waitForNotification(*plugin, "rendalo/notify", 2s)) ++notifications;
  EXPECT_EQ(notifications, 5);
  EXPECT_TRUE(plugin->waitForStandardError("localsend info: text message: no notification (too many lately)\n"));
}

TEST_F(PluginInLab, AFileRequestIsNotifiedAndShutdownEndsTheProgramWhileItWaits) {
  auto plugin = startPlugin();
  const fs::path file = scratch.write("outbox/note.txt", "twelve bytes");
  auto sender = runInHost(2, {kCli, "send", "--alias", "ferrolan-cli", lab->address(kPluginLabHost), file.string()});
  EXPECT_EQ(waitForNotification(*plugin, "rendalo/notify").value_or(""),
            R"({"jsonrpc":"2.0","method":"rendalo/notify","params":{"click":[{"text":"ls ","type":"setQuery"}],)"
            R"("text":"12 B · Click to see; declined after 2 minutes without an answer",)"
            R"("title":"Wants to send 1 file · ferrolan-cli","toast":true}})");
  EXPECT_TRUE(plugin->waitForStandardError("localsend info: asked: 1 file(s), 12 bytes\n"));

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(plugin->writeLine(R"({"jsonrpc":"2.0","id":9,"method":"shutdown"})"));
  EXPECT_TRUE(waitForAnswer(*plugin, 9).has_value());
  plugin->closeInput();
  EXPECT_EQ(plugin->waitExit(10s), 0);
  // Generous for a loaded machine; the waits inside add up to well under 3 s.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_NE(sender->waitExit(30s).value_or(0), 0);
  EXPECT_FALSE(fs::exists(scratch / "inbox" / "note.txt"));
}

TEST_F(PluginInLab, SettingsChangesReachTheEngineWithinOneNetworkPass) {
  auto plugin = startPlugin();
  ASSERT_TRUE(plugin->writeLine(settingsChangedLine(settings("Renamed Desk"))));
  ASSERT_TRUE(waitForNotification(*plugin, "rendalo/refresh").has_value());
  auto discover = runInHost(2, {kCli, "discover", "--seconds", "3"});
  EXPECT_TRUE(
      waitForLine(*discover,
                  [](const std::string& line) { return line.find(R"("alias":"Renamed Desk")") != std::string::npos; })
          .has_value())
      << discover->finalStandardError();

  ASSERT_TRUE(plugin->writeLine(settingsChangedLine(settings("Renamed Desk", false))));
  EXPECT_TRUE(plugin->waitForStandardError("localsend info: receiving on 0 network(s), port 0\n", 5s))
      << plugin->standardError();
}

}  // namespace
}  // namespace plugin_testing
