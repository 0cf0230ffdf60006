// Hostile devices against the device table, end to end: our engine (tools/discovery_peer)
// in one lab host, a real proven device in another, and in a third a hostile peer
// (tools/hostile_peer/table_peer.py) that floods the network with made-up devices from
// many addresses, claims the real device's fingerprint and name over plain HTTP, or
// registers strangers without a certificate. Whatever it does, the real device stays
// listed where it is, proven. Every host is a network namespace made by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/discovery/lab.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/support/temp_folder.h"

namespace discovery_testing {
namespace {

using namespace std::chrono_literals;
using testing_support::Lab;

std::string hostileProgram() { return FERROLAN_SOURCE_DIR "/tools/hostile_peer/table_peer.py"; }

bool isDone(const Json& line) { return line.get("event").str() == "done"; }

const Json* deviceIn(const Json& table, const std::string& fingerprint) {
  for (const Json& device : table.get("devices").items())
    if (device.get("fingerprint").str() == fingerprint) return &device;
  return nullptr;
}

class HostileDiscoveryLab : public testing::Test {
 protected:
  static constexpr int kHome = 1;
  static constexpr int kLegit = 2;
  static constexpr int kHostile = 3;

  void SetUp() override {
    std::string reason = Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the hostile peer needs python3";
    ASSERT_TRUE(std::filesystem::exists(peerProgram())) << "build the discovery_peer target first";
    lab_ = std::make_unique<Lab>(3);
    ASSERT_TRUE(lab_->made()) << "the lab could not be made";
    home_ = start(kHome, "Home", &homeFingerprint_);
    legit_ = start(kLegit, "Legit peer", &legitFingerprint_);
    ASSERT_FALSE(homeFingerprint_.empty() || legitFingerprint_.empty());
    home_->command("search");
    auto found = home_->waitFor([&](const Json& line) { return isTable(line) && provenAtHome(line); }, 10s);
    ASSERT_TRUE(found) << "the home engine never held Legit peer, proven";
  }

  void TearDown() override {
    for (auto* peer : {&home_, &legit_}) {
      if (*peer) {
        EXPECT_EQ((*peer)->finish(), 0) << "an engine did not stop cleanly";
      }
    }
  }

  std::unique_ptr<PeerProcess> start(int host, const std::string& role, std::string* fingerprint) {
    auto peer = std::make_unique<PeerProcess>(
        std::vector<std::string>{Lab::script(), "exec", lab_->name(), std::to_string(host), "env",
                                 "XDG_DATA_HOME=" + (identities() / "share").string(), peerProgram(), "--data",
                                 (identities() / role).string(), "--alias", role});
    auto ready = peer->waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s);
    EXPECT_TRUE(ready) << role << " did not start";
    if (ready) *fingerprint = ready->get("fingerprint").str();
    return peer;
  }

  // Runs the hostile peer in its host to its end and gives its last line.
  Json attack(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{Lab::script(), "exec",          lab_->name(), std::to_string(kHostile),
                                     "python3",     hostileProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    PeerProcess hostile(command);
    auto done = hostile.waitFor(isDone, 120s);
    EXPECT_TRUE(done) << "the hostile peer did not finish";
    hostile.finish();
    return done ? *done : Json();
  }

  // The real device as the home engine holds it: at its own address, over HTTPS, proven.
  bool provenAtHome(const Json& table) const {
    const Json* legit = deviceIn(table, legitFingerprint_);
    return legit && legit->get("address").str() == lab_->address(kLegit) && legit->get("protocol").str() == "https" &&
           legit->get("verified").boolean;
  }

  // Every table the home engine showed from the given line on lists the real device
  // as proven, and at least one of them was full of the hostile peer's devices
  // (counted by count) while it did.
  void expectProvenThroughout(std::size_t from, const std::function<std::size_t(const Json&)>& hostileDevices) {
    // The last sightings settle within the engine's 10 ms watch.
    std::this_thread::sleep_for(300ms);
    std::vector<Json> lines = home_->lines();
    std::size_t tables = 0;
    std::size_t mostHostile = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (!isTable(lines[i])) continue;
      ++tables;
      ASSERT_TRUE(provenAtHome(lines[i])) << "the real device was moved or dropped: " << lines[i].dump();
      mostHostile = std::max(mostHostile, hostileDevices(lines[i]));
    }
    EXPECT_GT(tables, 0u);
    EXPECT_GE(mostHostile, 60u) << "the flood never reached the table, so it proves nothing";
  }

  std::unique_ptr<Lab> lab_;
  std::unique_ptr<PeerProcess> home_;
  std::unique_ptr<PeerProcess> legit_;
  std::string homeFingerprint_;
  std::string legitFingerprint_;
};

TEST_F(HostileDiscoveryLab, AFloodOfMadeUpDevicesAndAPlainHttpClaimLeaveTheRealDeviceProven) {
  const std::size_t from = home_->lines().size();
  // 5,000 made-up devices: 100 addresses, each announcing a new one every round
  // (within the 10 datagrams a second an address may send), and the real device's
  // fingerprint and name announced from the hostile host over plain HTTP each round.
  Json done =
      attack({"announce", "--own", lab_->address(kHostile), "--fakes", "100", "--first", "100", "--rounds", "50",
              "--interval", "0.12", "--fresh", "--claim", legitFingerprint_, "--claim-alias", "Legit peer"});
  EXPECT_EQ(done.get("sent").number, 5000);
  expectProvenThroughout(from, [](const Json& table) {
    std::size_t fakes = 0;
    for (const Json& device : table.get("devices").items())
      if (device.get("alias").str().rfind("Fake ", 0) == 0) ++fakes;
    return fakes;
  });
}

TEST_F(HostileDiscoveryLab, RegistrationsWithoutACertificateLeaveTheRealDeviceProven) {
  const std::size_t from = home_->lines().size();
  Json done = attack({"register", "--own", lab_->address(kHostile), "--target", lab_->address(kHome) + ":53317",
                      "--fakes", "100", "--first", "100", "--count", "1000"});
  // Every registration was tried; enough were taken to fill the table many times over
  // (a loaded machine may time some out).
  double tried = 0;
  for (const auto& [status, count] : done.get("statuses").members()) tried += count.number;
  EXPECT_EQ(tried, 1000) << done.dump();
  EXPECT_GE(done.get("statuses").get("200").number, 200) << done.dump();
  expectProvenThroughout(from, [](const Json& table) {
    std::size_t strangers = 0;
    for (const Json& device : table.get("devices").items())
      if (device.get("alias").str().rfind("Stranger ", 0) == 0 && !device.get("verified").boolean) ++strangers;
    return strangers;
  });
}

}  // namespace
}  // namespace discovery_testing
