// `ferrolan-cli send NAME` while a hostile device works the network (end to end, in a
// lab of network namespaces): host 2 runs the real "Legit peer" (ferrolan-cli receive),
// host 3 the hostile peer of tools/hostile_peer/table_peer.py, which floods the network
// with made-up devices from 70 addresses and announces the real device's fingerprint
// and name over plain HTTP at its own listener. From host 1 the text must reach the
// real device, and nothing may reach the hostile listener.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "tests/cli/cli_lab.h"
#include "tests/engine/discovery/peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using cli_testing::nextEvent;
using discovery_testing::PeerProcess;
using testing_support::Lab;

constexpr int kSenderHost = 1;
constexpr int kLegitHost = 2;
constexpr int kHostileHost = 3;

class HostileDiscoveryCli : public cli_testing::CliLab {
 protected:
  void SetUp() override { makeLab(3, "10.213.7", true); }
};

TEST_F(HostileDiscoveryCli, SendByNameReachesTheRealDeviceWhileAHostileOneFloodsAndClaimsItsName) {
  fs::create_directories(data / "inbox");
  auto legit = cliInHost(kLegitHost, "legit",
                         {"receive", "--accept", "--json", "--folder", (data / "inbox").string(), "--reserve", "0",
                          "--alias", "Legit peer"});
  auto listening = nextEvent(*legit, "listening", 60s);
  ASSERT_TRUE(listening) << "the real device did not start: " << legit->standardError();
  const std::string legitFingerprint = listening->get("fingerprint").str();
  ASSERT_EQ(legitFingerprint.size(), 64u);

  // The flood and the claim go on through the whole search and send (about 5 s).
  PeerProcess hostile({Lab::script(),
                       "exec",
                       lab->name(),
                       std::to_string(kHostileHost),
                       "python3",
                       cli_testing::kHostilePeer,
                       "announce",
                       "--own",
                       lab->address(kHostileHost),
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
                       legitFingerprint,
                       "--claim-alias",
                       "Legit peer"});
  ASSERT_TRUE(hostile.waitFor([](const Json& line) { return line.get("event").str() == "round"; }, 60s))
      << "the hostile peer did not start";

  auto sender = cliInHost(kSenderHost, "sender", {"send", "--json", "Legit peer", "--text", "hello"});
  auto outcome = nextEvent(*sender, "outcome", 30s);
  EXPECT_EQ(sender->waitExit(10s), 0) << sender->finalStandardError(2s);
  ASSERT_TRUE(outcome) << sender->standardError();
  EXPECT_EQ(outcome->get("kind").str(), "textDelivered") << outcome->dump();

  auto text = nextEvent(*legit, "text", 10s);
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
