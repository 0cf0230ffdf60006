// Receive throughput: our HTTP client uploads one large file (1 GiB by default, five
// uploads taking turns with the TLS copy, medians reported) with
// a declared SHA-256 to our receiver (ferrolan-cli receive, a process of its own)
// over loopback TLS into a tmpfs folder under /dev/shm, then 10,000 files of 4 KiB
// in one session. For comparison it measures the TLS channel's own loopback copy of
// the same amount in the same run, once with the suite the upload agreed (ours) and
// once with the TLS library's default order of suites, and the CPU seconds per GiB
// of the receiver's connection thread (sampled per thread from /proc; the file's
// hasher and writer are the threads that name themselves so) against the copy's
// reading thread.
//
// Run (Release build, ferrolan-cli built first; about 3 GiB free in /dev/shm):
//   FERROLAN_INTERFACES= build/bench/bench/receive_throughput [--mib 1024] [--files 10000]
// As root it runs in a network namespace of its own; otherwise on 127.0.0.1.
// Prints receive_mb_s, tls_mb_s (the copy with the same suite), ratio (ratio_lowest: the worst
// pair), tls_default_suite_mb_s, ratio_vs_default_suite, receiver_connection_cpu_s_per_gib,
// tls_reader_cpu_s_per_gib, tls_default_suite_reader_cpu_s_per_gib, receiver_peak_rss_mb,
// small_files_per_s and the CPU each small file cost each side (small_receiver_cpu_ms_per_file,
// small_sender_cpu_ms_per_file, steadier than the rate on a busy machine) (MB = 2^20 bytes), and on
// standard error the suites agreed and each busy thread's CPU seconds per GiB in the last upload.
// With five processors or more, the sending side runs on the first two and the receiving side on
// the next three, in the upload and in the copy alike.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "bench/bench_lab.h"
#include "bench/bench_support.h"
#include "engine/core/prepare_upload.h"
#include "engine/security/hash.h"
#include "engine/send/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1048576.0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::optional<base::Json> prepareSession(const bench_support::BenchDevice& sender, const localsend::Target& target,
                                         const std::vector<localsend::FileInfo>& files) {
  std::string body = localsend::prepareUploadBody(sender.info, files).dump();
  localsend::Response answer = localsend::request(sender.client.get(), target,
                                                  {.path = "/api/localsend/v2/prepare-upload",
                                                   .body = body,
                                                   .answerTimeout = std::chrono::milliseconds(30000),
                                                   .connectTimeout = std::chrono::milliseconds(5000),
                                                   .answerLimit = 4 << 20});
  if (answer.status != 200) {
    std::fprintf(stderr, "prepare-upload: %d %s %s\n", answer.status, answer.error.c_str(), answer.body.c_str());
    return std::nullopt;
  }
  return base::Json::parse(answer.body);
}

bool uploadOne(const bench_support::BenchDevice& sender, const localsend::Target& target, const base::Json& session,
               const localsend::FileInfo& file, const std::filesystem::path& path) {
  std::string where = "/api/localsend/v2/upload?sessionId=" + session.get("sessionId").str() + "&fileId=" + file.id +
                      "&token=" + session.get("files").get(file.id).str();
  localsend::Response answer =
      localsend::upload(sender.client.get(), target, where, base::toWide(path.string()), file.size, nullptr, nullptr);
  if (answer.status != 200) {
    std::fprintf(stderr, "upload %s: %d %s %s\n", file.id.c_str(), answer.status, answer.error.c_str(),
                 answer.body.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 1024;
  int smallFiles = 10000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::string(argv[i]) == "--files") smallFiles = std::atoi(argv[i + 1]);
  }
  ::signal(SIGPIPE, SIG_IGN);
  bench_support::isolateNetworkWhenRoot();
  std::filesystem::path root = "/dev/shm/ferrolan-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(root / "source");
  std::filesystem::create_directories(root / "inbox");
  bench_support::ScratchRoot removeAtEnd(root);

  bench_support::BenchDevice sender;
  if (!bench_support::makeBenchDevice(root, &sender)) return 1;
  bench_support::DefaultSuiteEnds defaultSuite;
  if (!bench_support::makeDefaultSuiteEnds(root, &defaultSuite)) return 1;

  // The large file, hashed as it is written.
  std::uint64_t bigSize = mib * 1048576ULL;
  std::filesystem::path bigPath = root / "source" / "big.bin";
  localsend::Sha256 hash;
  {
    std::ofstream out(bigPath, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
    for (std::uint64_t written = 0; written < bigSize; written += block.size()) {
      block[0] = static_cast<char>(written >> 20);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      hash.add(block.data(), block.size());
    }
  }
  localsend::FileInfo big{"big", "big.bin", bigSize, "application/octet-stream", hash.hex(), ""};

  // The receiving side (the receiver, or the copy's reading thread) gets three
  // processors of its own and the sending side two, the same in both measurements.
  bool pinned = bench_support::pinToProcessors(2, 3);
  // The receiver is a process of its own whose event lines go to a file, so that a
  // long line never blocks it while this one is busy sending.
  bench_lab::Child receiver({FERROLAN_BINARY_DIR "/ferrolan-cli", "receive", "--accept", "--folder",
                             (root / "inbox").string(), "--address", "127.0.0.1/8", "--reserve", "0"},
                            root / "events.txt");
  if (pinned) pinned = bench_support::pinToProcessors(0, 2);
  auto listening = bench_lab::waitForEvent(receiver, "listening");
  if (!listening) {
    std::fprintf(stderr, "the receiver did not start listening:\n%s\n", receiver.output().c_str());
    return 1;
  }
  localsend::Target target;
  target.host = "127.0.0.1";
  target.port = static_cast<std::int32_t>(listening->get("port").number);
  target.fingerprint = listening->get("fingerprint").str();

  // Five uploads, each followed by the TLS channel's own copies of the same amount; the
  // figures are the medians, and the ratios the medians of the five pairs, so a passing
  // load on the machine (or one lucky placement) weighs on neither alone.
  constexpr int kRounds = 5;
  const double gib = static_cast<double>(bigSize) / (1024.0 * kMiB);
  const std::vector<std::string> fileHelpers = {"receive-hash", "receive-write"};
  std::vector<double> receiveRounds, tlsRounds, ratioRounds, defaultRounds, defaultRatioRounds;
  std::vector<double> connectionCpu, readerCpu, defaultReaderCpu;
  std::string copySuite, defaultCopySuite, threadLines;
  double smallPerSecond = 0;
  bool ok = true;
  const std::pair<int, int> readerProcessors = pinned ? std::pair(2, 3) : std::pair(0, 0);
  for (int round = 0; round < kRounds && ok; ++round) {
    ok = false;
    double receiveRound = 0;
    if (auto session = prepareSession(sender, target, {big})) {
      bench_support::ThreadCpuWatch receiverThreads(receiver.pid()), ownThreads(::getpid());
      auto start = Clock::now();
      ok = uploadOne(sender, target, *session, big, bigPath);
      receiveRound = static_cast<double>(bigSize) / kMiB / secondsSince(start);
      auto threads = receiverThreads.stop();
      connectionCpu.push_back(bench_support::ThreadCpuWatch::busiestBesides(threads, fileHelpers) / gib);
      // Where the time went, for the note beside the figures: every busy thread of both
      // sides in the last round.
      threadLines.clear();
      for (auto& [side, list] : {std::pair("receiver", threads), std::pair("sender", ownThreads.stop())}) {
        for (const auto& thread : list) {
          char line[96];
          std::snprintf(line, sizeof line, "  %s %s: %.2f\n", side, thread.name.c_str(), thread.seconds / gib);
          if (thread.seconds / gib >= 0.02) threadLines += line;
        }
      }
    }
    std::filesystem::remove(root / "inbox" / "big.bin");
    bench_support::CopyFigures copy = bench_support::tlsCopy(*sender.client, *sender.server, bigSize, readerProcessors);
    bench_support::CopyFigures defaultCopy =
        bench_support::tlsCopy(*defaultSuite.client, *defaultSuite.server, bigSize, readerProcessors);
    copySuite = copy.suite;
    defaultCopySuite = defaultCopy.suite;
    receiveRounds.push_back(receiveRound);
    tlsRounds.push_back(copy.mibPerSecond);
    ratioRounds.push_back(copy.mibPerSecond > 0 ? receiveRound / copy.mibPerSecond : 0);
    defaultRounds.push_back(defaultCopy.mibPerSecond);
    defaultRatioRounds.push_back(defaultCopy.mibPerSecond > 0 ? receiveRound / defaultCopy.mibPerSecond : 0);
    readerCpu.push_back(copy.readerCpuSeconds / gib);
    defaultReaderCpu.push_back(defaultCopy.readerCpuSeconds / gib);
  }
  std::filesystem::remove(bigPath);

  std::vector<localsend::FileInfo> files;
  std::filesystem::path smallPath = root / "source" / "small.bin";
  {
    std::ofstream out(smallPath, std::ios::binary);
    out << std::string(4096, 's');
  }
  for (int i = 0; i < smallFiles; ++i) {
    files.push_back(
        {"f" + std::to_string(i), "small/" + std::to_string(i) + ".bin", 4096, "application/octet-stream", "", ""});
  }
  double smallReceiverCpu = 0, smallSenderCpu = 0;
  if (ok && smallFiles > 0) {
    const double receiverBefore = bench_support::cpuSecondsOf(receiver.pid());
    const double senderBefore = bench_support::cpuSecondsOfSelf();
    auto start = Clock::now();
    if (auto session = prepareSession(sender, target, files)) {
      for (const localsend::FileInfo& file : files) {
        if (!(ok = uploadOne(sender, target, *session, file, smallPath))) break;
      }
    } else {
      ok = false;
    }
    smallPerSecond = smallFiles / secondsSince(start);
    smallReceiverCpu = bench_support::cpuSecondsOf(receiver.pid()) - receiverBefore;
    smallSenderCpu = bench_support::cpuSecondsOfSelf() - senderBefore;
  }
  double peakRss = bench_support::peakRssMib(receiver.pid());
  receiver.stop();

  if (!ok) return 1;
  std::fprintf(stderr, "receive_throughput: the copies agreed %s (ours) and %s (the library's order)\n",
               copySuite.c_str(), defaultCopySuite.c_str());
  std::fprintf(stderr, "receive_throughput: CPU seconds per GiB of each busy thread, last upload:\n%s",
               threadLines.c_str());

  std::printf("receive_mb_s: %.1f\n", bench_support::median(receiveRounds));
  std::printf("tls_mb_s: %.1f\n", bench_support::median(tlsRounds));
  std::printf("ratio: %.2f\n", bench_support::median(ratioRounds));
  std::printf("ratio_lowest: %.2f\n", *std::min_element(ratioRounds.begin(), ratioRounds.end()));
  std::printf("tls_default_suite_mb_s: %.1f\n", bench_support::median(defaultRounds));
  std::printf("ratio_vs_default_suite: %.2f\n", bench_support::median(defaultRatioRounds));
  std::printf("receiver_connection_cpu_s_per_gib: %.2f\n", bench_support::median(connectionCpu));
  std::printf("tls_reader_cpu_s_per_gib: %.2f\n", bench_support::median(readerCpu));
  std::printf("tls_default_suite_reader_cpu_s_per_gib: %.2f\n", bench_support::median(defaultReaderCpu));
  std::printf("receiver_peak_rss_mb: %.1f\n", peakRss);
  std::printf("small_files_per_s: %.1f\n", smallPerSecond);
  if (smallFiles > 0) {
    std::printf("small_receiver_cpu_ms_per_file: %.3f\n", smallReceiverCpu * 1000 / smallFiles);
    std::printf("small_sender_cpu_ms_per_file: %.3f\n", smallSenderCpu * 1000 / smallFiles);
  }
  return 0;
}
