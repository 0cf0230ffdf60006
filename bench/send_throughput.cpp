// Send throughput: our SendJob (in this process) sends to our receiver
// (ferrolan-cli receive, a process of its own) over loopback TLS, from and into tmpfs
// folders under /dev/shm: one large file (1 GiB by default, best of three sends), then
// one folder of 10,000 files of 4 KiB in one job. Each send is timed from the job's
// start to its outcome, so the folder walk, the prepare-upload and every upload count.
// For comparison it measures the TLS channel's own loopback copy of the same amount in
// the same run (best of three, taking turns with the sends), as
// bench/receive_throughput does, once with the suite the send agreed (ours) and once
// with the TLS library's default order of suites, and the CPU seconds each side spent:
// per process, and per GiB for the connection thread of each side (sampled per thread
// from /proc, the helpers that name themselves left out) against the copy's writing
// and reading threads.
//
// When the network lab can be made (root, iproute2) and the npm peer is installed
// (tools/npm-peer/install.sh), it also sends one 40 MiB file between two hosts of a
// lab: from an npm "localsend send" to an npm "localsend receive" (plain HTTP, the only
// protocol its receiver serves), and from "ferrolan-cli send" to "ferrolan-cli
// receive" (HTTPS). Both senders are timed as whole commands, from start to exit, so
// program start-up and the registration count on both sides; best of three each.
// The senders enter the host's namespace straight (not through "ip netns exec",
// whose own start-up of about 0.1 s would blur the figures).
//
// Run (RelWithDebInfo or Release build, ferrolan-cli built first; about 2.2 GiB free
// in /dev/shm):
//   FERROLAN_INTERFACES= build/bench/bench/send_throughput [--mib 1024] [--files 10000] [--lab 0|1]
// As root the loopback part runs in a network namespace of its own; otherwise on
// 127.0.0.1. Prints send_mb_s, tls_mb_s, ratio, small_files_per_s,
// sender_peak_rss_mb, receiver_peak_rss_mb, the bytes per CPU second
// (sender_mb_per_cpu_s, receiver_mb_per_cpu_s, send_mb_per_cpu_s for both sides of the
// sends, tls_mb_per_cpu_s for both ends of the copy), tls_default_suite_mb_s,
// ratio_vs_default_suite, sender_connection_cpu_s_per_gib, tls_writer_cpu_s_per_gib,
// receiver_connection_cpu_s_per_gib, tls_reader_cpu_s_per_gib (medians of the three), and
// with the lab npm_pair_40mib_mb_s, ours_40mib_mb_s, speedup_vs_npm (MB = 2^20 bytes).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_lab.h"
#include "bench/bench_support.h"
#include "engine/send/send_job.h"
#include "base/json.h"
#include "base/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench_lab::Child;
using bench_lab::waitForEvent;

constexpr double kMiB = 1048576.0;
constexpr int kRounds = 3;
const std::string kCli = FERROLAN_BINARY_DIR "/ferrolan-cli";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void writeFile(const fs::path& path, std::uint64_t size, unsigned seed) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + seed) ^ (i >> 9));
  for (std::uint64_t written = 0; written < size; written += block.size()) {
    block[0] = static_cast<char>(written >> 20);
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
  }
}

void emptyFolder(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
}

// One SendJob from start to outcome: the seconds it took, none when it did not end
// with every file sent.
std::optional<double> sendOnce(const bench_support::BenchDevice& sender, const localsend::Target& target,
                               const fs::path& path, std::uint64_t files) {
  localsend::Outgoing outgoing;
  outgoing.paths = {base::toWide(path.string())};
  std::promise<localsend::SendOutcome> ended;
  auto outcome = ended.get_future();
  auto start = Clock::now();
  localsend::SendJob job(sender.client, target, "bench receiver", sender.info, outgoing,
                         [&ended](const localsend::SendOutcome& result) { ended.set_value(result); });
  localsend::SendOutcome result = outcome.get();
  double seconds = secondsSince(start);
  if (result.kind != localsend::SendOutcome::Kind::sent || result.files != files) {
    std::fprintf(stderr, "send of %s: %s, %llu files, %s\n", path.c_str(), localsend::sendOutcomeKindName(result.kind),
                 static_cast<unsigned long long>(result.files), result.error.c_str());
    return std::nullopt;
  }
  return seconds;
}

// The best time of kRounds runs of a command in host 2 that delivers file to host 1's
// inbox (emptied after each run); none when a run failed.
std::optional<double> bestDelivery(const bench_lab::Lab& lab, const std::vector<std::string>& command,
                                   const std::vector<std::string>& environment, const fs::path& file,
                                   const fs::path& inbox, const fs::path& log) {
  std::optional<double> best;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    Child sender(lab.namespaceOf(2), command, environment, log);
    std::optional<int> code = sender.waitExit(120s);
    double seconds = secondsSince(start);
    const fs::path arrived = inbox / file.filename();
    std::error_code error;
    if (code != 0 || fs::file_size(arrived, error) != fs::file_size(file)) {
      std::fprintf(stderr, "40 MiB delivery failed (exit %d):\n%s\n", code.value_or(-1), sender.output().c_str());
      return std::nullopt;
    }
    emptyFolder(inbox);
    best = std::min(best.value_or(seconds), seconds);
  }
  return best;
}

// The 40 MiB comparison in a two-host lab; prints its three figures when it could run.
void compareWithNpm(const fs::path& root) {
  std::string reason = bench_lab::skipReason();
  if (reason.empty() && !fs::exists(bench_lab::npmPeer()))
    reason = "the npm peer is not installed (tools/npm-peer/install.sh)";
  if (!reason.empty()) {
    std::fprintf(stderr, "send_throughput: no npm comparison: %s\n", reason.c_str());
    return;
  }
  bench_lab::Lab lab("bs", 2);
  if (!lab.made()) {
    std::fprintf(stderr, "send_throughput: no npm comparison: the lab could not be made\n");
    return;
  }
  const fs::path file = root / "source" / "forty.bin";
  const std::uint64_t size = 40 * 1048576ULL;
  writeFile(file, size, 40);
  fs::create_directories(root / "npm-inbox");
  fs::create_directories(root / "our-inbox");

  std::optional<double> npmSeconds;
  {
    Child receiver(lab.inHost(1, {bench_lab::npmPeer(), "receive", "--autoAccept", "--saveDir",
                                  (root / "npm-inbox").string(), "--port", "53317"}),
                   root / "npm-receiver.log");
    if (receiver.waitForOutput("Receiver is running", 30s)) {
      npmSeconds = bestDelivery(
          lab, {bench_lab::npmPeer(), "send", "--port", "53317", "--protocol", "http", lab.address(1), file.string()},
          {}, file, root / "npm-inbox", root / "npm-sender.log");
    } else {
      std::fprintf(stderr, "the npm receiver did not start:\n%s\n", receiver.output().c_str());
    }
  }
  std::optional<double> ourSeconds;
  {
    Child receiver(lab.inHost(1, {"env", "XDG_DATA_HOME=" + (root / "lab-receiver").string(), kCli, "receive",
                                  "--accept", "--folder", (root / "our-inbox").string(), "--reserve", "0"}),
                   root / "our-receiver.log");
    if (waitForEvent(receiver, "listening")) {
      ourSeconds = bestDelivery(lab, {kCli, "send", lab.address(1), file.string()},
                                {"XDG_DATA_HOME=" + (root / "lab-sender").string()}, file, root / "our-inbox",
                                root / "our-sender.log");
    } else {
      std::fprintf(stderr, "our lab receiver did not start:\n%s\n", receiver.output().c_str());
    }
  }
  if (!npmSeconds || !ourSeconds) return;
  std::printf("npm_pair_40mib_mb_s: %.1f\n", 40.0 / *npmSeconds);
  std::printf("ours_40mib_mb_s: %.1f\n", 40.0 / *ourSeconds);
  std::printf("speedup_vs_npm: %.1f\n", *npmSeconds / *ourSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 1024;
  int smallFiles = 10000;
  bool lab = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::string(argv[i]) == "--files") smallFiles = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--lab") lab = std::string(argv[i + 1]) != "0";
  }
  ::signal(SIGPIPE, SIG_IGN);
  bench_support::isolateNetworkWhenRoot();
  const fs::path root = "/dev/shm/ferrolan-send-bench-" + std::to_string(::getpid());
  fs::create_directories(root / "source" / "small");
  fs::create_directories(root / "inbox");
  bench_support::ScratchRoot removeAtEnd(root);

  bench_support::BenchDevice sender;
  if (!bench_support::makeBenchDevice(root, &sender)) return 1;
  bench_support::DefaultSuiteEnds defaultSuite;
  if (!bench_support::makeDefaultSuiteEnds(root, &defaultSuite)) return 1;

  const std::uint64_t bigSize = mib * 1048576ULL;
  const fs::path bigPath = root / "source" / "big.bin";
  writeFile(bigPath, bigSize, 1);
  const fs::path smallFolder = root / "source" / "small";
  const std::string smallContent(4096, 's');
  for (int i = 0; i < smallFiles; ++i) std::ofstream(smallFolder / (std::to_string(i) + ".bin")) << smallContent;

  Child receiver({"/usr/bin/env", "XDG_DATA_HOME=" + (root / "receiver-share").string(), kCli, "receive", "--accept",
                  "--folder", (root / "inbox").string(), "--address", "127.0.0.1/8", "--reserve", "0"},
                 root / "receiver.log");
  auto listening = waitForEvent(receiver, "listening");
  if (!listening) {
    std::fprintf(stderr, "the receiver did not start listening:\n%s\n", receiver.output().c_str());
    return 1;
  }
  localsend::Target target;
  target.host = "127.0.0.1";
  target.port = static_cast<std::int32_t>(listening->get("port").number);
  target.fingerprint = listening->get("fingerprint").str();

  // Sends and TLS copies take turns, so that a busy machine weighs on both alike.
  const double gib = static_cast<double>(bigSize) / (1024.0 * kMiB);
  std::optional<double> bigSeconds;
  double tlsMibPerSecond = 0, defaultMibPerSecond = 0;
  double senderCpu = 0, receiverCpu = 0, tlsCpu = 0;
  std::vector<double> senderConnection, receiverConnection, copyWriter, copyReader;
  std::string copySuite, defaultCopySuite;
  for (int round = 0; round < kRounds; ++round) {
    const double ownBefore = bench_support::cpuSecondsOfSelf();
    const double receiverBefore = bench_support::cpuSecondsOf(receiver.pid());
    std::optional<double> seconds;
    {
      bench_support::ThreadCpuWatch ownThreads(::getpid()), receiverThreads(receiver.pid());
      seconds = sendOnce(sender, target, bigPath, 1);
      senderConnection.push_back(
          bench_support::ThreadCpuWatch::busiestBesides(ownThreads.stop(), {"send-read-ahead", "bench-watch"}) / gib);
      receiverConnection.push_back(
          bench_support::ThreadCpuWatch::busiestBesides(receiverThreads.stop(), {"receive-hash", "receive-write"}) /
          gib);
    }
    senderCpu += bench_support::cpuSecondsOfSelf() - ownBefore;
    receiverCpu += bench_support::cpuSecondsOf(receiver.pid()) - receiverBefore;
    emptyFolder(root / "inbox");
    if (!seconds) return 1;
    bigSeconds = std::min(bigSeconds.value_or(*seconds), *seconds);
    const double copyBefore = bench_support::cpuSecondsOfSelf();
    bench_support::CopyFigures copy = bench_support::tlsCopy(*sender.client, *sender.server, bigSize);
    tlsCpu += bench_support::cpuSecondsOfSelf() - copyBefore;
    tlsMibPerSecond = std::max(tlsMibPerSecond, copy.mibPerSecond);
    copyWriter.push_back(copy.writerCpuSeconds / gib);
    copyReader.push_back(copy.readerCpuSeconds / gib);
    copySuite = copy.suite;
    bench_support::CopyFigures defaultCopy =
        bench_support::tlsCopy(*defaultSuite.client, *defaultSuite.server, bigSize);
    defaultMibPerSecond = std::max(defaultMibPerSecond, defaultCopy.mibPerSecond);
    defaultCopySuite = defaultCopy.suite;
  }
  fs::remove(bigPath);
  auto smallSeconds = smallFiles > 0 ? sendOnce(sender, target, smallFolder, static_cast<std::uint64_t>(smallFiles))
                                     : std::optional<double>(0.0);
  if (!smallSeconds) return 1;
  const double senderRss = bench_support::peakRssMib(0);
  const double receiverRss = bench_support::peakRssMib(receiver.pid());
  receiver.stop();
  emptyFolder(root / "inbox");

  const double sendMibPerSecond = static_cast<double>(bigSize) / kMiB / *bigSeconds;
  std::printf("send_mb_s: %.1f\n", sendMibPerSecond);
  std::printf("tls_mb_s: %.1f\n", tlsMibPerSecond);
  std::printf("ratio: %.2f\n", tlsMibPerSecond > 0 ? sendMibPerSecond / tlsMibPerSecond : 0);
  std::printf("small_files_per_s: %.1f\n", *smallSeconds > 0 ? smallFiles / *smallSeconds : 0);
  std::printf("sender_peak_rss_mb: %.1f\n", senderRss);
  std::printf("receiver_peak_rss_mb: %.1f\n", receiverRss);
  // The CPU cost, which a busy machine disturbs less than the wall clock: bytes per
  // CPU second of each side of the sends, and of both ends of the TLS copy together.
  const double roundMib = static_cast<double>(bigSize) / kMiB * kRounds;
  if (senderCpu > 0) std::printf("sender_mb_per_cpu_s: %.1f\n", roundMib / senderCpu);
  if (receiverCpu > 0) std::printf("receiver_mb_per_cpu_s: %.1f\n", roundMib / receiverCpu);
  if (senderCpu + receiverCpu > 0) std::printf("send_mb_per_cpu_s: %.1f\n", roundMib / (senderCpu + receiverCpu));
  if (tlsCpu > 0) std::printf("tls_mb_per_cpu_s: %.1f\n", roundMib / tlsCpu);
  std::printf("tls_default_suite_mb_s: %.1f\n", defaultMibPerSecond);
  std::printf("ratio_vs_default_suite: %.2f\n", defaultMibPerSecond > 0 ? sendMibPerSecond / defaultMibPerSecond : 0);
  std::printf("sender_connection_cpu_s_per_gib: %.2f\n", bench_support::median(senderConnection));
  std::printf("tls_writer_cpu_s_per_gib: %.2f\n", bench_support::median(copyWriter));
  std::printf("receiver_connection_cpu_s_per_gib: %.2f\n", bench_support::median(receiverConnection));
  std::printf("tls_reader_cpu_s_per_gib: %.2f\n", bench_support::median(copyReader));
  std::fprintf(stderr, "send_throughput: the copies agreed %s (ours) and %s (the library's order)\n", copySuite.c_str(),
               defaultCopySuite.c_str());
  std::fflush(stdout);
  if (lab) compareWithNpm(root);
  return 0;
}
