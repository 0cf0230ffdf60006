// Discovery between engines in lab hosts: each engine runs as tools/discovery_peer in
// a network namespace of its own (made by tools/netns-lab), so no announcement, scan
// or registration ever leaves through the machine's own interfaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "tests/engine/discovery/lab.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/support/temp_folder.h"

namespace discovery_testing {
namespace {

using namespace std::chrono_literals;
using testing_support::Lab;

bool hasDevice(const Json& table, const std::string& fingerprint, bool verified) {
  for (const Json& device : table.get("devices").items())
    if (device.get("fingerprint").str() == fingerprint && (!verified || device.get("verified").boolean)) return true;
  return false;
}

class DiscoveryLab : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason = Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(std::filesystem::exists(peerProgram())) << "build the discovery_peer target first";
  }

  std::unique_ptr<Lab> makeLab(int hosts) {
    auto lab = std::make_unique<Lab>(hosts);
    EXPECT_TRUE(lab->made()) << "the lab could not be made";
    return lab;
  }

  // Gives a host a new address and prefix before any peer starts in it.
  static void readdress(const Lab& lab, int host, const std::string& addressAndPrefix) {
    std::string ns = lab.namespaceOf(host);
    std::string command = "ip -n " + ns + " addr flush dev lab0 && ip -n " + ns + " addr add " + addressAndPrefix +
                          " dev lab0 && ip -n " + ns + " route replace 224.0.0.0/4 dev lab0";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  static void dropMulticast(const Lab& lab) {
    std::string command = Lab::script() + " multicast " + lab.name() + " off";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  struct Peer {
    std::unique_ptr<PeerProcess> process;
    std::string fingerprint;
  };

  // Every engine stops at the end of its input and leaves no thread behind: the
  // process exits 0 in time (a sanitizer's finding would change the code).
  static void expectCleanEnd(std::initializer_list<Peer*> peers) {
    for (Peer* peer : peers) EXPECT_EQ(peer->process->finish(), 0) << "an engine did not stop cleanly";
  }

  // Starts an engine in the host and waits until it is up.
  Peer startPeer(const Lab& lab, int host, const std::string& role) {
    Peer peer;
    std::filesystem::path data = identities() / role;
    peer.process = std::make_unique<PeerProcess>(std::vector<std::string>{
        Lab::script(), "exec", lab.name(), std::to_string(host), "env",
        "XDG_DATA_HOME=" + (identities() / "share").string(), peerProgram(), "--data", data.string(), "--alias", role});
    EXPECT_TRUE(peer.process->started());
    auto ready = peer.process->waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s);
    EXPECT_TRUE(ready) << role << " did not start";
    if (!ready) return peer;
    peer.fingerprint = ready->get("fingerprint").str();
    EXPECT_EQ(ready->get("port").number, 53317) << role;
    EXPECT_EQ(ready->get("networks").items().size(), 1u) << role << ": " << ready->dump();
    return peer;
  }

  static std::int64_t searchTime(Peer& peer) {
    auto search = peer.process->waitFor([](const Json& line) { return line.get("event").str() == "search"; }, 10s);
    return search ? static_cast<std::int64_t>(search->get("t").number) : -1;
  }

  // The first table line that holds the other device, verified; null when none came.
  static Json foundLine(Peer& peer, const Peer& other, std::chrono::milliseconds guard) {
    auto found = peer.process->waitFor(
        [&](const Json& line) { return isTable(line) && hasDevice(line, other.fingerprint, true); }, guard);
    return found ? *found : Json();
  }

  // The time of that line, -1 when none came.
  static std::int64_t foundTime(Peer& peer, const Peer& other, std::chrono::milliseconds guard) {
    Json found = foundLine(peer, other, guard);
    return found.isObject() ? static_cast<std::int64_t>(found.get("t").number) : -1;
  }

  // The last table a peer printed once it has stopped searching.
  static Json settledTable(Peer& peer, std::chrono::milliseconds guard) {
    auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
      Json last;
      for (const Json& line : peer.process->lines())
        if (isTable(line)) last = line;
      if (last.isObject() && !last.get("searching").boolean) return last;
      std::this_thread::sleep_for(100ms);
    }
    return Json();
  }
};

TEST_F(DiscoveryLab, TwoEnginesHearEachOtherAndRegisterVerifiedWhileSearching) {
  auto lab = makeLab(2);
  Peer a = startPeer(*lab, 1, "alpha");
  Peer b = startPeer(*lab, 2, "bravo");
  ASSERT_FALSE(a.fingerprint.empty());
  ASSERT_FALSE(b.fingerprint.empty());

  a.process->command("search");
  b.process->command("search");
  ASSERT_GT(searchTime(a), 0);
  ASSERT_GT(searchTime(b), 0);
  // Each finds the other from the announcements of the search itself: the table that
  // first holds it was printed while the search still ran (how soon within it is the
  // engine's schedule, not something a loaded machine can show).
  const Json aFoundB = foundLine(a, b, 10s);
  const Json bFoundA = foundLine(b, a, 10s);
  ASSERT_TRUE(aFoundB.isObject()) << "alpha never held bravo, verified";
  ASSERT_TRUE(bFoundA.isObject()) << "bravo never held alpha, verified";
  EXPECT_TRUE(aFoundB.get("searching").boolean) << aFoundB.dump();
  EXPECT_TRUE(bFoundA.get("searching").boolean) << bFoundA.dump();

  // Past the search window and every repeated announcement, each table holds exactly
  // the other engine: its own announcements, heard back, never added itself.
  Json aTable = settledTable(a, 15s);
  Json bTable = settledTable(b, 15s);
  ASSERT_TRUE(aTable.isObject() && bTable.isObject()) << "a search never ended";
  ASSERT_EQ(aTable.get("devices").items().size(), 1u) << aTable.dump();
  ASSERT_EQ(bTable.get("devices").items().size(), 1u) << bTable.dump();
  EXPECT_EQ(aTable.get("devices").items()[0].get("address").str(), lab->address(2));
  EXPECT_EQ(bTable.get("devices").items()[0].get("address").str(), lab->address(1));
  for (Peer* peer : {&a, &b}) {
    for (const Json& line : peer->process->lines()) {
      if (!isTable(line)) continue;
      EXPECT_FALSE(hasDevice(line, peer->fingerprint, false)) << line.dump();
    }
  }
  expectCleanEnd({&a, &b});
}

TEST_F(DiscoveryLab, WithMulticastDroppedASearchFindsThePeerByScanning) {
  auto lab = makeLab(2);
  dropMulticast(*lab);
  Peer a = startPeer(*lab, 1, "alpha");
  Peer b = startPeer(*lab, 2, "bravo");
  ASSERT_FALSE(a.fingerprint.empty());
  ASSERT_FALSE(b.fingerprint.empty());

  a.process->command("search");
  const std::int64_t searched = searchTime(a);
  const std::int64_t found = foundTime(a, b, 20s);
  ASSERT_GT(found, 0) << "the scan never found bravo";
  // The scan starts a second after a search that heard nothing; an earlier find
  // would mean multicast got through.
  EXPECT_GE(found - searched, 900);
  EXPECT_LE(found - searched, 4000);
  // The scan's registration made alpha known to bravo as well, proven by its certificate.
  EXPECT_GT(foundTime(b, a, 5s), 0);
  // The scan still waits on the hosts that are not there; stopping cancels it, and the
  // peers end (the bound guards against a stop that hangs on the scan's workers).
  const std::int64_t stopping = steadyMs();
  expectCleanEnd({&a, &b});
  EXPECT_LT(steadyMs() - stopping, 10000) << "stopping waited for the scan";
}

TEST_F(DiscoveryLab, OnASixteenBitNetworkOnlyTheOwnTwentyFourIsScanned) {
  auto lab = makeLab(3);
  dropMulticast(*lab);
  // All three share one /16; the third lies outside the scanner's own /24.
  readdress(*lab, 1, "10.213.7.1/16");
  readdress(*lab, 2, "10.213.7.2/16");
  readdress(*lab, 3, "10.213.8.3/16");
  Peer scanner = startPeer(*lab, 1, "alpha");
  Peer near = startPeer(*lab, 2, "bravo");
  Peer far = startPeer(*lab, 3, "charlie");
  ASSERT_FALSE(scanner.fingerprint.empty() || near.fingerprint.empty() || far.fingerprint.empty());

  scanner.process->command("search");
  ASSERT_GT(foundTime(scanner, near, 20s), 0) << "the scan never found the host in the own /24";
  Json table = settledTable(scanner, 40s);
  ASSERT_TRUE(table.isObject()) << "the scan never ended";
  EXPECT_EQ(table.get("devices").items().size(), 1u) << table.dump();
  // Being registered with is how a host sees it was asked: the near one was, the far one never.
  EXPECT_GT(foundTime(near, scanner, 5s), 0);
  for (const Json& line : far.process->lines()) {
    if (!isTable(line)) continue;
    EXPECT_TRUE(line.get("devices").items().empty()) << line.dump();
  }
  expectCleanEnd({&scanner, &near, &far});
}

}  // namespace
}  // namespace discovery_testing
