#include "plugin/localsend_plugin.h"

#include <gtest/gtest.h>

namespace localsend {
namespace {

rendalo::Json settingsObject(std::string alias, rendalo::Json receive) {
  return rendalo::Json::makeObject({{"alias", std::move(alias)}, {"receive", std::move(receive)}});
}

// Sets what the launcher's "initialize" stores before initialized() runs.
struct InitializedPlugin : LocalSendPlugin {
  using LocalSendPlugin::settings;
};

TEST(LocalSendPlugin, ReadsSettingsAtInitializeAndOnEveryChange) {
  InitializedPlugin plugin;
  EXPECT_TRUE(plugin.currentSettings().receive);

  plugin.settings = settingsObject("  Desk  ", rendalo::Json(false));
  plugin.initialized();
  EXPECT_EQ(plugin.currentSettings().alias, "Desk");
  EXPECT_FALSE(plugin.currentSettings().receive);

  plugin.settingsChanged(settingsObject("Laptop", rendalo::Json("1")));
  EXPECT_EQ(plugin.currentSettings().alias, "Laptop");
  EXPECT_TRUE(plugin.currentSettings().receive);
}

TEST(LocalSendPlugin, ShutdownTwiceAndDestructionAfterItAreSafe) {
  LocalSendPlugin plugin;
  plugin.shutdown();
  plugin.shutdown();
  EXPECT_EQ(plugin.name(), "Ferrolan");
}

}  // namespace
}  // namespace localsend
