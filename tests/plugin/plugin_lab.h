// A lab of test hosts for the plug-in and the devices around it: each program runs in
// a host of its own (tools/netns-lab), keeping its identity in a folder per host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/discovery/lab.h"
#include "tests/support/temp_folder.h"
#include "tools/scripted_host/scripted_host.h"

namespace plugin_testing {

class PluginLab : public testing::Test {
 protected:
  // Skips the test when no lab can be made here.
  void makeLab(int hosts, const std::string& subnet) {
    std::string reason = testing_support::Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    lab = std::make_unique<testing_support::Lab>(hosts, subnet);
    ASSERT_TRUE(lab->made()) << "the lab could not be made";
  }

  std::unique_ptr<testing_support::ScriptedHost> runInHost(int host, std::vector<std::string> command) {
    testing_support::ProgramOptions options;
    options.arguments = {"exec", lab->name(), std::to_string(host)};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    options.environment = {"XDG_DATA_HOME=" + (scratch / ("share" + std::to_string(host))).string(),
                           "HOME=" + scratch.path().string()};
    return std::make_unique<testing_support::ScriptedHost>(testing_support::Lab::script(), options);
  }

  testing_support::TempFolder scratch;
  std::unique_ptr<testing_support::Lab> lab;
};

}  // namespace plugin_testing
