/*
 * Drives the plug-in object directly, without a launcher process, and reads back the state it
 * keeps. A derived struct opens the fields that must be filled before initialized(), which reads
 * the settings and starts the engine; settingsChanged() later replaces them. The concurrency test
 * then calls the engine's event handlers from four threads while the main thread queries and
 * changes settings, and checks the view state after all threads have joined.
 */
#include "plugin/localsend_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/receive/receiver_records.h"

#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

// Takes receive as Json rather than bool, so a test can pass the string form of the switch as well
// as a real boolean.
base::Json settingsObject(std::string alias, base::Json receive) {
  return base::Json::makeObject({{"alias", std::move(alias)}, {"receive", std::move(receive)}});
}

// Sets what the launcher's "initialize" stores before initialized() runs.
struct InitializedPlugin : LocalSendPlugin {
  using LocalSendPlugin::dataDir;
  using LocalSendPlugin::settings;
};

// The engine starts at initialize: its identity and key store stay in the test's folder,
// and no interface counts as usable.
class LocalSendPluginTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    ::setenv("FERROLAN_INTERFACES", "", 1);
  }
  // Outlives each plug-in, which is a local of the test body and so is destroyed before the
  // fixture's members.
  testing_support::TempFolder scratch;
};

TEST_F(LocalSendPluginTest, ReadsSettingsAtInitializeAndOnEveryChange) {
  InitializedPlugin plugin;
  plugin.dataDir = scratch.path().string();
  EXPECT_TRUE(plugin.currentSettings().receive);

  // False differs from the default checked above, so this value can only have come from the
  // settings; the padded alias shows that trimming happens on this path too.
  plugin.settings = settingsObject("  Desk  ", base::Json(false));
  plugin.initialized();
  EXPECT_EQ(plugin.currentSettings().alias, "Desk");
  EXPECT_FALSE(plugin.currentSettings().receive);

  plugin.settingsChanged(settingsObject("Laptop", base::Json("1")));
  EXPECT_EQ(plugin.currentSettings().alias, "Laptop");
  EXPECT_TRUE(plugin.currentSettings().receive);
}

// The engine's events come on its own threads while the launcher asks for rows and
// changes settings on the main thread; the view state ends up whole.
TEST_F(LocalSendPluginTest, EngineEventsRaceWithQueriesAndSettingsChanges) {
  InitializedPlugin plugin;
  plugin.dataDir = scratch.path().string();
  plugin.settings = settingsObject("Desk", base::Json(true));
  plugin.initialized();
  ASSERT_TRUE(plugin.engineStarted()) << plugin.startError();

  std::atomic<bool> go{false};
  std::vector<std::thread> engineThreads;
  // The threads spin on go so that their events overlap the main thread's loop instead of
  // finishing while later threads are still being created.
  for (int thread = 0; thread < 4; ++thread) {
    engineThreads.emplace_back([&, thread] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 20; ++i) {
        TextMessage text;
        // Keeps ids distinct across threads: thread 2 uses 200 to 219, so no two of the 80 texts
        // share one.
        text.id = static_cast<std::uint64_t>(thread * 100 + i);
        text.sender.alias = "Phone " + std::to_string(thread);
        text.text = "hello";
        plugin.onTextMessage(text);
        ReceiveOutcome outcome;
        outcome.sender.alias = "Phone";
        outcome.files = {u"/tmp/a.txt", u"/tmp/b.txt"};
        outcome.folder = u"/tmp";
        plugin.onReceiveOutcome(outcome);
        SendOutcome sent;
        sent.kind = SendOutcome::Kind::declined;
        sent.device = "Laptop";
        plugin.onSendOutcome(sent, 0);
        IncomingRequest request;
        request.sender.alias = "Phone";
        plugin.onIncomingRequest(request);
      }
    });
  }
  go = true;
  // The alias alternates starting with "Laptop", so every pass really changes the settings, the
  // first one included.
  for (int i = 0; i < 20; ++i) {
    rendalo::Query query;
    query.keyword = "ls";
    plugin.queryResult(query);
    plugin.settingsChanged(settingsObject(i % 2 ? "Desk" : "Laptop", base::Json(true)));
  }
  for (std::thread& thread : engineThreads) thread.join();

  ViewState view = plugin.viewState();
  // The 80 texts sent exceed what is kept, so the size must stop at the limit. The other
  // expectations hold whichever thread came last, because all threads send the same outcomes.
  EXPECT_EQ(view.texts.size(), kMostKeptTexts);
  ASSERT_TRUE(view.lastReceived.has_value());
  EXPECT_EQ(view.lastReceived->files, 2u);
  ASSERT_TRUE(view.lastSendOutcome.has_value());
  EXPECT_EQ(view.lastSendOutcome->kind, SendOutcome::Kind::declined);
  EXPECT_EQ(view.keyword, "ls");
}

TEST(LocalSendPlugin, ShutdownTwiceAndDestructionAfterItAreSafe) {
  // initialized() is never called here, so both shutdowns and the destructor run on a plug-in that
  // was only constructed.
  LocalSendPlugin plugin;
  plugin.shutdown();
  plugin.shutdown();
  EXPECT_EQ(plugin.name(), "Ferrolan");
}

}  // namespace
}  // namespace localsend
