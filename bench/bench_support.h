// Measures the loopback benchmarks share: a network namespace of their own, the TLS
// channel's own copy as the yardstick for a transfer, peak memory and CPU seconds.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "engine/core/device_info.h"
#include "engine/http/socket.h"
#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"

namespace bench_support {

// As root: this process (and what it starts) gets a network namespace of its own with
// only its loopback, up. Otherwise nothing changes.
inline void isolateNetworkWhenRoot() {
  if (::unshare(CLONE_NEWNET) != 0) return;
  int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(control, SIOCGIFFLAGS, &request) == 0) {
    request.ifr_flags |= IFF_UP;
    ::ioctl(control, SIOCSIFFLAGS, &request);
  }
  ::close(control);
}

// Pins the calling thread (and the threads and processes it starts afterwards) to
// count processors starting at the first-th one this process may use; false, and
// nothing changes, when there are not that many. How the scheduler happens to place
// busy threads otherwise moves loopback figures by a third from run to run.
inline bool pinToProcessors(int first, int count) {
  // The processors of the first call: pinning narrows what sched_getaffinity reports.
  static const cpu_set_t allowed = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  cpu_set_t wanted;
  CPU_ZERO(&wanted);
  int taken = 0;
  for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (seen++ < first) continue;
    CPU_SET(cpu, &wanted);
    ++taken;
  }
  return taken == count && ::sched_setaffinity(0, sizeof wanted, &wanted) == 0;
}

// A folder removed with everything in it when the object goes.
struct ScratchRoot {
  std::filesystem::path path;
  explicit ScratchRoot(std::filesystem::path where) : path(std::move(where)) {}
  ~ScratchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
};

// The sending side of a benchmark: an identity made in a folder of its own, its
// client and server credentials and its description.
struct BenchDevice {
  std::shared_ptr<const localsend::TlsCredentials> client;
  std::unique_ptr<localsend::TlsCredentials> server;
  localsend::DeviceInfo info;
};

// Makes the identity (its key store under XDG_DATA_HOME=root/share, which this
// process keeps); false with the reason on standard error.
inline bool makeBenchDevice(const std::filesystem::path& root, BenchDevice* device) {
  std::string error;
  ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
  auto identity = localsend::loadOrCreateIdentity(root / "sender", &error);
  if (identity) device->client = localsend::acquireCredentials(*identity, true, &error);
  if (identity) device->server = localsend::acquireCredentials(*identity, false, &error);
  if (!device->client || !device->server) {
    std::fprintf(stderr, "no sender identity: %s\n", error.c_str());
    return false;
  }
  device->info.alias = "bench";
  device->info.version = "2.2";
  device->info.deviceModel = "Linux";
  device->info.deviceType = "desktop";
  device->info.fingerprint = identity->fingerprint;
  device->info.port = 53317;
  device->info.protocol = "https";
  return true;
}

// CPU seconds the calling thread has spent so far.
inline double cpuSecondsOfThisThread() {
  timespec spent{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

// One TLS copy: its pace, the suite both ends agreed and what each end's thread spent.
struct CopyFigures {
  double mibPerSecond = 0;
  std::string suite;
  double readerCpuSeconds = 0;
  double writerCpuSeconds = 0;
};

// Copies bytes from a client TLS channel to a server one over a loopback socket pair,
// written in 256 KiB pieces (as an upload writes) and read in 64 KiB; MiB per second.
// readerProcessors (when given) pins the reading thread as pinToProcessors would.
inline constexpr std::size_t kCopyPiece = 256 * 1024;
inline CopyFigures tlsCopy(const localsend::TlsCredentials& client, const localsend::TlsCredentials& server,
                           std::uint64_t bytes, std::pair<int, int> readerProcessors = {0, 0}) {
  localsend::Socket first, second;
  std::string error;
  if (!localsend::connectedLoopbackPair(&first, &second, &error)) return {};
  localsend::TlsChannel serverSide(second.handle(), server);
  localsend::TlsChannel clientSide(first.handle(), client);
  std::thread handshake([&] { serverSide.handshake(&error); });
  std::string clientError;
  bool clientReady = clientSide.handshake(&clientError);
  handshake.join();
  if (!clientReady) return {};
  CopyFigures figures;
  figures.suite = clientSide.suite();
  std::uint64_t received = 0;
  auto start = std::chrono::steady_clock::now();
  const double writerBefore = cpuSecondsOfThisThread();
  std::thread reader([&] {
    if (readerProcessors.second > 0) pinToProcessors(readerProcessors.first, readerProcessors.second);
    const double readerBefore = cpuSecondsOfThisThread();
    std::vector<char> buffer(65536);
    while (received < bytes) {
      std::int32_t got = serverSide.read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
      if (got <= 0) break;
      received += static_cast<std::uint64_t>(got);
    }
    figures.readerCpuSeconds = cpuSecondsOfThisThread() - readerBefore;
  });
  std::vector<char> piece(kCopyPiece, 'x');
  for (std::uint64_t sent = 0; sent < bytes; sent += kCopyPiece) clientSide.write(piece.data(), kCopyPiece);
  figures.writerCpuSeconds = cpuSecondsOfThisThread() - writerBefore;
  reader.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.mibPerSecond = static_cast<double>(received) / 1048576.0 / seconds;
  return figures;
}

// The yardstick's second pair of ends: the same identity with the TLS library's own
// order of suites, to show what our order gains. False with the reason on standard
// error.
struct DefaultSuiteEnds {
  std::unique_ptr<localsend::TlsCredentials> client;
  std::unique_ptr<localsend::TlsCredentials> server;
};
inline bool makeDefaultSuiteEnds(const std::filesystem::path& root, DefaultSuiteEnds* ends) {
  std::string error;
  auto identity = localsend::loadOrCreateIdentity(root / "sender", &error);
  using localsend::TlsSuites;
  using localsend::TlsVersions;
  if (identity) {
    ends->client =
        localsend::acquireCredentials(*identity, true, &error, TlsVersions::tls12And13, TlsSuites::libraryDefaults);
    ends->server =
        localsend::acquireCredentials(*identity, false, &error, TlsVersions::tls12And13, TlsSuites::libraryDefaults);
  }
  if (!ends->client || !ends->server) {
    std::fprintf(stderr, "no credentials with the library's suites: %s\n", error.c_str());
    return false;
  }
  return true;
}

// What a /proc stat file (of a process or of one of its threads) says: its name and
// the CPU seconds (user and system) it has spent; an empty name when it could not be read.
struct StatLine {
  std::string name;
  double cpuSeconds = 0;
};
inline StatLine readStat(const std::filesystem::path& file) {
  std::ifstream stat(file);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stod(field);
    if (number == 15) system = std::stod(field);
  }
  return {text.substr(open + 1, close - open - 1), (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

// The CPU seconds of every thread of a process, sampled from /proc/PID/task on a
// thread of its own while the watch lasts, so that threads ending before the figures
// are read still count (all but their last few milliseconds). A thread is known by
// its id and the name it gave itself (base/thread_name.h).
class ThreadCpuWatch {
 public:
  struct Thread {
    std::string name;
    double seconds = 0;  // spent while watched
  };

  explicit ThreadCpuWatch(pid_t pid) : pid_(pid), start_(sample(pid)) {
    sampler_ = std::thread([this] {
      base::nameThisThread("bench-watch");
      while (!stopping_.load()) {
        merge(sample(pid_));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~ThreadCpuWatch() { stop(); }
  ThreadCpuWatch(const ThreadCpuWatch&) = delete;
  ThreadCpuWatch& operator=(const ThreadCpuWatch&) = delete;

  // Ends the watch; every thread seen, with what it spent since the watch began.
  std::vector<Thread> stop() {
    if (sampler_.joinable()) {
      stopping_ = true;
      sampler_.join();
      merge(sample(pid_));
    }
    std::vector<Thread> threads;
    for (const auto& [id, last] : last_) {
      auto before = start_.find(id);
      double spent = last.seconds - (before == start_.end() ? 0 : before->second.seconds);
      threads.push_back({last.name, spent});
    }
    return threads;
  }

  // The busiest thread whose name is none of helpers: on the receiving side the
  // connection's thread, beside the file's hasher and writer.
  static double busiestBesides(const std::vector<Thread>& threads, const std::vector<std::string>& helpers) {
    double most = 0;
    for (const Thread& thread : threads) {
      if (std::find(helpers.begin(), helpers.end(), thread.name) == helpers.end())
        most = std::max(most, thread.seconds);
    }
    return most;
  }

 private:
  static std::map<long, Thread> sample(pid_t pid) {
    std::map<long, Thread> threads;
    std::error_code error;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      StatLine line = readStat(entry.path() / "stat");
      if (line.name.empty()) continue;
      long id = std::strtol(entry.path().filename().c_str(), nullptr, 10);
      threads[id] = {line.name, line.cpuSeconds};
    }
    return threads;
  }
  void merge(const std::map<long, Thread>& now) {
    for (const auto& [id, thread] : now) last_[id] = thread;
  }

  pid_t pid_;
  std::map<long, Thread> start_;
  std::map<long, Thread> last_;  // written by the sampler alone until it is joined
  std::atomic<bool> stopping_{false};
  std::thread sampler_;
};

// The middle value (the mean of the middle two for an even count); 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// CPU seconds (user and system) this process has spent so far.
inline double cpuSecondsOfSelf() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds another process has spent so far.
inline double cpuSecondsOf(pid_t pid) { return readStat("/proc/" + std::to_string(pid) + "/stat").cpuSeconds; }

inline double peakRssMib(pid_t pid) {
  std::ifstream status("/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self")) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
  }
  return 0;
}

}  // namespace bench_support
