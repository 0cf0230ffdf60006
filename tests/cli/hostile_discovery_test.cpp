// `ferrolan-cli send NAME` while a hostile device works the network (end to end, in a
// lab of network namespaces): host 2 runs the real "Legit peer" (ferrolan-cli receive),
// host 3 the hostile peer of tools/hostile_peer/table_peer.py, which floods the network
// with made-up devices from 70 addresses and announces the real device's fingerprint
// and name over plain HTTP at its own listener. From host 1 the text must reach the
// real device, and nothing may reach the hostile listener.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/json.h"
#include "tests/engine/discovery/lab.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/support/temp_folder.h"
#include "tools/scripted_host/scripted_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using discovery_testing::PeerProcess;
using rendalo::Json;
using testing_support::Lab;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

const std::string kCli = FERROLAN_BINARY_DIR "/ferrolan-cli";
const std::string kHostilePeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/table_peer.py";
constexpr int kSenderHost = 1;
constexpr int kLegitHost = 2;
constexpr int kHostileHost = 3;

std::optional<Json> waitForEvent(ScriptedHost& program, const std::string& event, std::chrono::milliseconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = program.readLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!line) return std::nullopt;
    auto json = Json::parse(*line);
    if (json && json->get("event").str() == event) return json;
  }
  return std::nullopt;
}

class HostileDiscoveryCli : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason = Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the hostile peer needs python3";
    ASSERT_TRUE(fs::exists(kCli)) << "build ferrolan-cli first";
    lab = std::make_unique<Lab>(3);
    ASSERT_TRUE(lab->made()) << "the lab could not be made";
  }

  std::unique_ptr<ScriptedHost> runInHost(int host, const std::string& role, std::vector<std::string> command) {
    ProgramOptions options;
    options.arguments = {"exec", lab->name(), std::to_string(host)};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    options.environment = {"XDG_DATA_HOME=" + (folder / role).string()};
    return std::make_unique<ScriptedHost>(Lab::script(), options);
  }

  testing_support::TempFolder folder;
  std::unique_ptr<Lab> lab;
};

TEST_F(HostileDiscoveryCli, SendByNameReachesTheRealDeviceWhileAHostileOneFloodsAndClaimsItsName) {
  fs::create_directories(folder / "inbox");
  auto legit = runInHost(kLegitHost, "legit",
                         {kCli, "receive", "--accept", "--json", "--folder", (folder / "inbox").string(), "--reserve",
                          "0", "--alias", "Legit peer"});
  auto listening = waitForEvent(*legit, "listening", 60s);
  ASSERT_TRUE(listening) << "the real device did not start: " << legit->standardError();
  const std::string legitFingerprint = listening->get("fingerprint").str();
  ASSERT_EQ(legitFingerprint.size(), 64u);

  // The flood and the claim go on through the whole search and send (about 5 s).
  PeerProcess hostile({Lab::script(), "exec", lab->name(), std::to_string(kHostileHost), "python3", kHostilePeer,
                       "announce", "--own", lab->address(kHostileHost), "--fakes", "70", "--first", "100",
                       "--rounds", "16", "--interval", "0.3", "--fresh", "--claim", legitFingerprint,
                       "--claim-alias", "Legit peer"});
  ASSERT_TRUE(hostile.waitFor([](const Json& line) { return line.get("event").str() == "round"; }, 20s))
      << "the hostile peer did not start";

  auto sender = runInHost(kSenderHost, "sender", {kCli, "send", "--json", "Legit peer", "--text", "hello"});
  auto outcome = waitForEvent(*sender, "outcome", 30s);
  EXPECT_EQ(sender->waitExit(10s), 0) << sender->finalStandardError(2s);
  ASSERT_TRUE(outcome) << sender->standardError();
  EXPECT_EQ(outcome->get("kind").str(), "textDelivered") << outcome->dump();

  auto text = waitForEvent(*legit, "text", 10s);
  EXPECT_TRUE(text) << "the real device never got the text";
  EXPECT_EQ(text ? text->get("text").str() : "", "hello");

  ASSERT_TRUE(hostile.waitFor([](const Json& line) { return line.get("event").str() == "done"; }, 30s));
  EXPECT_EQ(hostile.finish(), 0);
  for (const Json& line : hostile.lines()) {
    if (line.get("event").str() != "request") continue;
    // A registration answering its announcement is all it may see, never an offer
    // (prepare-upload) or an upload.
    EXPECT_EQ(line.get("path").str().find("upload"), std::string::npos) << line.dump();
  }
}

}  // namespace
