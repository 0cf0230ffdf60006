// A request nobody answers, with the receiver's answer time shortened to seconds: the
// plug-in object runs in a lab host inside the test process, and what it writes to the
// launcher is read back from its standard output.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "plugin/localsend_plugin.h"
#include "tests/engine/discovery/lab.h"
#include "tests/plugin/ferrolan_runner.h"
#include "tests/support/temp_folder.h"

namespace plugin_testing {
namespace {

using namespace std::chrono_literals;
using base::Json;
using testing_support::Lab;

struct InitializedPlugin : localsend::LocalSendPlugin {
  using LocalSendPlugin::dataDir;
  using LocalSendPlugin::locale;
  using LocalSendPlugin::LocalSendPlugin;
  using LocalSendPlugin::settings;
};

// Standard output goes to a file for the life of the fixture.
class CapturedOutput {
 public:
  explicit CapturedOutput(const std::filesystem::path& file) : file_(file) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // Waits until the captured text holds wanted.
  bool waitFor(const std::string& wanted, std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (testing_support::TempFolder::read(file_).find(wanted) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

TEST(UnansweredRequest, IsNotifiedAsFilesDeclinedWithNothingToClick) {
  std::string reason = Lab::skipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  Lab lab(2, "10.213.22");
  ASSERT_TRUE(lab.made());
  testing_support::TempFolder scratch;
  ::setenv("XDG_DATA_HOME", (scratch / "share").c_str(), 1);
  ::setenv("FERROLAN_INTERFACES", "lab0", 1);
  // The engine's threads start from this thread and so live in the lab host too.
  ASSERT_TRUE(lab.enter(1));

  CapturedOutput output(scratch / "stdout");
  localsend::ReceiverTimings quick;
  quick.answerTime = 2 * localsend::kSecond;
  quick.answerFallback = 1 * localsend::kSecond;
  InitializedPlugin plugin(quick);
  plugin.dataDir = (scratch / "data").string();
  plugin.locale = "en";
  plugin.settings = Json::makeObject({{"folder", (scratch / "inbox").string()}, {"networks", "all"}});
  plugin.initialized();
  ASSERT_TRUE(plugin.engineStarted()) << plugin.startError();
  plugin.requestNetworkPass();
  ASSERT_EQ(plugin.receiveStatus(u"").network.port, 53317);

  const auto file = scratch.write("outbox/a.txt", "abc");
  testing_support::ProgramOptions options;
  options.arguments = {"exec", lab.name(), "2", kCli, "send", "--alias", "ferrolan-cli", lab.address(1), file.string()};
  options.environment = {"XDG_DATA_HOME=" + (scratch / "share2").string()};
  testing_support::ScriptedHost sender(Lab::script(), options);
  EXPECT_TRUE(output.waitFor(R"("title":"Wants to send 1 file · ferrolan-cli")", 20s));
  EXPECT_TRUE(output.waitFor(
      R"({"jsonrpc":"2.0","method":"rendalo/notify","params":{"click":[],)"
      R"("text":"No answer in 2 minutes. Ask them to send again","title":"Files declined · ferrolan-cli","toast":true}})",
      20s));
  EXPECT_NE(sender.waitExit(20s).value_or(0), 0);
}

}  // namespace
}  // namespace plugin_testing
