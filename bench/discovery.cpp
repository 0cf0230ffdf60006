// How fast a search finds a peer on a /24 with one other device: by multicast, and by
// the subnet scan alone with multicast dropped by the lab's bridge. Each run makes a
// fresh two-host lab (tools/netns-lab), starts tools/discovery_peer in both hosts,
// sends "search" to the first and takes the time from its "search" line to the first
// table line that holds the second device. Prints the median of five runs each:
//   multicast_found_ms: N
//   scan_found_ms: N
// Needs root and iproute2 (exits 77 with the reason otherwise) and the discovery_peer
// target. Nothing runs in the machine's own network namespace.
//
//   cmake --build BUILD --target discovery discovery_peer && sudo BUILD/bench/discovery
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_lab.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using base::Json;
using discovery_testing::PeerProcess;
using namespace std::chrono_literals;

constexpr int kRuns = 5;

std::string peerProgram() { return FERROLAN_BINARY_DIR "/tools/discovery_peer/discovery_peer"; }

std::unique_ptr<PeerProcess> startPeer(const bench_lab::Lab& lab, int host, const fs::path& data,
                                       const fs::path& share) {
  return std::make_unique<PeerProcess>(
      lab.inHost(host, {"env", "XDG_DATA_HOME=" + share.string(), peerProgram(), "--data", data.string(), "--alias",
                        "peer" + std::to_string(host)}));
}

std::optional<std::string> readyFingerprint(PeerProcess& peer) {
  auto ready = peer.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s);
  if (!ready) return std::nullopt;
  return ready->get("fingerprint").str();
}

// Milliseconds from the search to the other device in the table; none on failure.
std::optional<std::int64_t> oneRun(bool multicast, const testing_support::TempFolder& identities) {
  bench_lab::Lab lab("bd", 2);
  if (!lab.made()) {
    std::fprintf(stderr, "discovery: the lab could not be made\n");
    return std::nullopt;
  }
  if (!multicast && !lab.dropMulticast()) {
    std::fprintf(stderr, "discovery: multicast could not be dropped in the lab\n");
    return std::nullopt;
  }
  auto searcher = startPeer(lab, 1, identities / "searcher", identities / "share");
  auto other = startPeer(lab, 2, identities / "other", identities / "share");
  auto searcherPrint = readyFingerprint(*searcher);
  auto otherPrint = readyFingerprint(*other);
  if (!searcherPrint || !otherPrint) {
    std::fprintf(stderr, "discovery: a discovery_peer did not start\n");
    return std::nullopt;
  }
  searcher->command("search");
  auto search = searcher->waitFor([](const Json& line) { return line.get("event").str() == "search"; }, 10s);
  auto found = searcher->waitFor(
      [&](const Json& line) {
        if (line.get("event").str() != "table") return false;
        for (const Json& device : line.get("devices").items())
          if (device.get("fingerprint").str() == *otherPrint) return true;
        return false;
      },
      20s);
  searcher->finish();
  other->finish();
  if (!search || !found) {
    std::fprintf(stderr, "discovery: the peer was not found (%s)\n", multicast ? "multicast" : "scan");
    return std::nullopt;
  }
  return static_cast<std::int64_t>(found->get("t").number - search->get("t").number);
}

std::optional<std::int64_t> medianOf(bool multicast, const testing_support::TempFolder& identities) {
  std::vector<std::int64_t> times;
  for (int run = 0; run < kRuns; ++run) {
    auto time = oneRun(multicast, identities);
    if (!time) return std::nullopt;
    times.push_back(*time);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::string reason = bench_lab::skipReason();
  if (!reason.empty()) {
    std::fprintf(stderr, "discovery: %s; no figures\n", reason.c_str());
    return 77;
  }
  if (!fs::exists(peerProgram())) {
    std::fprintf(stderr, "discovery: build the discovery_peer target first (%s)\n", peerProgram().c_str());
    return 1;
  }
  // Identities are made once (RSA keys take a moment) and reused by every run.
  testing_support::TempFolder identities;
  auto multicast = medianOf(true, identities);
  if (!multicast) return 1;
  std::printf("multicast_found_ms: %lld\n", static_cast<long long>(*multicast));
  std::fflush(stdout);
  auto scan = medianOf(false, identities);
  if (!scan) return 1;
  std::printf("scan_found_ms: %lld\n", static_cast<long long>(*scan));
  return 0;
}
