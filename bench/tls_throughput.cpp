// TLS throughput: copies 1 GiB from a client channel to a server channel over loopback
// and sets it beside a plain OpenSSL loop doing the same copy in the same run.
//
//   build/bench/bench/tls_throughput [MiB]      (default 1024; RelWithDebInfo build)
//
// Each side runs in a child process of its own (this program started again with
// "--child"), so each side's peak memory (VmHWM) is its own. The reference is a
// straight SSL_write_ex/SSL_read_ex loop over OpenSSL's own socket BIO with the same
// certificate, the same TLS 1.3 suite (AES-128-GCM), the same settings (read-ahead into a 64 KiB
// buffer, as our credentials set it) and the same buffer sizes (256 KiB writes as an upload makes,
// 64 KiB reads as the HTTP reader makes): what an application gets from OpenSSL with
// no layer of its own, so the ratio is the cost of our layer. The same loop with
// OpenSSL's default settings (no read-ahead: two receives per record, and its own
// order of suites, AES-256-GCM first) is printed as openssl_defaults_mb_s for comparison. The reference is measured
// rather than the openssl s_server/s_client pair because those move data through stdin/stdout in 16 KiB pieces with a
// select per piece, which measures their plumbing, not TLS. Each copy runs five times and the best time counts, for
// each.
//
// Prints: tls_mb_s, reference_mb_s, ratio (ours over the reference),
// server_peak_rss_mb, client_peak_rss_mb (the largest over our channels' runs),
// openssl_defaults_mb_s, and the bytes per CPU second both sides together spent
// (tls_mb_per_cpu_s, reference_mb_per_cpu_s), which a busy machine disturbs less
// than the wall-clock figures.
#include <fcntl.h>
#include <sched.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/http/socket.h"
#include "engine/security/identity.h"
// Our credentials' order of TLS 1.3 suites, so that the reference agrees on the same one.
#include "engine/security/openssl_objects.h"
#include "engine/security/tls_channel.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

constexpr int kChildSocket = 3;
constexpr std::size_t kWritePiece = 256 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr int kRounds = 5;

double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

using Clock = std::chrono::steady_clock;

// User and system time this process has used so far.
std::int64_t cpuNs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ns = [](const timeval& time) {
    return std::int64_t{time.tv_sec} * 1000000000 + std::int64_t{time.tv_usec} * 1000;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// --- our channels ------------------------------------------------------------------

std::int64_t runOurs(bool server, const localsend::Identity& identity, std::uint64_t bytes) {
  std::string error;
  auto credentials = localsend::acquireCredentials(identity, !server, &error);
  if (!credentials) throw std::runtime_error(error);
  localsend::TlsChannel channel(kChildSocket, *credentials);
  if (!channel.handshake(&error)) throw std::runtime_error(error);
  auto started = Clock::now();
  if (server) {
    std::vector<char> buffer(kReadPiece);
    std::uint64_t received = 0;
    for (int got; (got = channel.read(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
      received += static_cast<std::uint64_t>(got);
    if (received != bytes)
      throw std::runtime_error("the copy came short: " + std::to_string(received) + " of " + std::to_string(bytes));
  } else {
    std::vector<char> buffer(kWritePiece, 'x');
    for (std::uint64_t sent = 0; sent < bytes; sent += buffer.size())
      if (!channel.write(buffer.data(), std::min<std::uint64_t>(buffer.size(), bytes - sent)))
        throw std::runtime_error("a write failed");
  }
  channel.shutdown();
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
  // The writer takes in what the server still sent (a session ticket, its close_notify)
  // before it closes: closing a socket with unread bytes resets the connection, and the
  // reset can cut off the end of the copy on the reading side.
  if (!server) {
    ::shutdown(kChildSocket, SHUT_WR);
    char rest[4096];
    while (::recv(kChildSocket, rest, sizeof rest, 0) > 0) {
    }
  }
  return elapsed;
}

// --- plain OpenSSL -------------------------------------------------------------------

int acceptAny(int, X509_STORE_CTX*) { return 1; }

std::int64_t runReference(bool server, const localsend::Identity& identity, const std::string& keyFile,
                          std::uint64_t bytes, bool readAhead) {
  SSL_CTX* context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  const auto* der = reinterpret_cast<const unsigned char*>(identity.certificate.data());
  X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(identity.certificate.size()));
  if (!context || SSL_CTX_use_certificate(context, certificate) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("no reference context");
  X509_free(certificate);
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  if (readAhead) {
    SSL_CTX_set_ciphersuites(context, localsend::kTls13Suites);
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_default_read_buffer_len(context, 64 * 1024);
  }
  if (server) {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, acceptAny);
    SSL_CTX_set_num_tickets(context, 0);
  }
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, kChildSocket);
  if ((server ? SSL_accept(ssl) : SSL_connect(ssl)) != 1) throw std::runtime_error("reference handshake");
  auto started = Clock::now();
  if (server) {
    std::vector<char> buffer(kReadPiece);
    std::uint64_t received = 0;
    std::size_t got = 0;
    while (SSL_read_ex(ssl, buffer.data(), buffer.size(), &got) == 1) received += got;
    if (received != bytes) throw std::runtime_error("the reference copy came short");
  } else {
    std::vector<char> buffer(kWritePiece, 'x');
    std::size_t sent = 0;
    for (std::uint64_t total = 0; total < bytes; total += sent)
      if (SSL_write_ex(ssl, buffer.data(), std::min<std::uint64_t>(buffer.size(), bytes - total), &sent) != 1)
        throw std::runtime_error("a reference write failed");
  }
  SSL_shutdown(ssl);
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
  if (!server) {
    char rest[4096];
    std::size_t got = 0;
    while (SSL_read_ex(ssl, rest, sizeof rest, &got) == 1) {
    }
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  return elapsed;
}

// argv: --child server|client ours|reference|defaults DATA_FOLDER BYTES
// Both copies put the server and the client each on one fixed processor of their own
// (the first two this process may use): how the scheduler happens to place two busy
// processes otherwise moves loopback figures by a third from run to run.
int child(char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  bool server = std::strcmp(argv[2], "server") == 0;
  bench_support::pinToProcessors(server ? 0 : 1, 1);
  bool ours = std::strcmp(argv[3], "ours") == 0;
  std::uint64_t bytes = std::strtoull(argv[5], nullptr, 10);
  std::string error;
  auto identity = localsend::loadOrCreateIdentity(argv[4], &error);
  if (!identity) throw std::runtime_error(error);
  std::string keyFile = std::string(std::getenv("XDG_DATA_HOME")) + "/rendalo/keys/" + identity->keyName;
  std::int64_t cpuBefore = cpuNs();
  std::int64_t elapsed = ours ? runOurs(server, *identity, bytes)
                              : runReference(server, *identity, keyFile, bytes, std::strcmp(argv[3], "reference") == 0);
  std::printf("%lld %.2f %lld\n", static_cast<long long>(elapsed), peakRssMb(),
              static_cast<long long>(cpuNs() - cpuBefore));
  return 0;
}

struct SideResult {
  std::int64_t elapsedNs = 0;
  double peakRssMb = 0;
  std::int64_t cpuNs = 0;  // includes the handshake, which is small beside the copy
};

struct Spawned {
  pid_t pid = -1;
  int output = -1;
};

Spawned spawnSide(const std::string& side, const std::string& mode, const std::string& data, std::uint64_t bytes,
                  localsend::SocketHandle socket) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(socket), kChildSocket);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  std::string self = "/proc/self/exe", count = std::to_string(bytes);
  std::vector<char*> argv = {self.data(),
                             const_cast<char*>("--child"),
                             const_cast<char*>(side.c_str()),
                             const_cast<char*>(mode.c_str()),
                             const_cast<char*>(data.c_str()),
                             count.data(),
                             nullptr};
  Spawned spawned;
  if (posix_spawn(&spawned.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("no child");
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  spawned.output = pipeEnds[0];
  return spawned;
}

SideResult collect(const Spawned& spawned) {
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(spawned.output, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(spawned.output);
  int status = 0;
  ::waitpid(spawned.pid, &status, 0);
  SideResult result;
  long long elapsed = 0, cpu = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lld %lf %lld", &elapsed, &result.peakRssMb, &cpu) != 3)
    throw std::runtime_error("a side failed: " + text);
  result.elapsedNs = elapsed;
  result.cpuNs = cpu;
  return result;
}

// One copy: the server's time from its handshake to the last byte, both sides' peaks.
std::pair<SideResult, SideResult> copyOnce(const std::string& mode, const std::string& data, std::uint64_t bytes) {
  localsend::Socket clientEnd, serverEnd;
  std::string error;
  if (!localsend::connectedLoopbackPair(&clientEnd, &serverEnd, &error)) throw std::runtime_error(error);
  Spawned server = spawnSide("server", mode, data, bytes, serverEnd.handle());
  Spawned client = spawnSide("client", mode, data, bytes, clientEnd.handle());
  serverEnd.close();
  clientEnd.close();
  SideResult serverResult = collect(server);
  SideResult clientResult = collect(client);
  return {serverResult, clientResult};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 6 && std::strcmp(argv[1], "--child") == 0) return child(argv);
    std::uint64_t mib = argc >= 2 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    std::uint64_t bytes = mib * 1024 * 1024;
    testing_support::TempFolder folder;
    ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
    std::string data = (folder / "data").string();
    std::string error;
    if (!localsend::loadOrCreateIdentity(data, &error)) throw std::runtime_error(error);

    const char* modes[] = {"ours", "reference", "defaults"};
    std::int64_t best[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    std::int64_t bestCpu[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    double serverPeak = 0, clientPeak = 0;
    for (int round = 0; round < kRounds; ++round) {
      // The order turns every round, so neither side always runs on a machine just warmed.
      for (int step = 0; step < 3; ++step) {
        int mode = (step + round) % 3;
        auto [server, client] = copyOnce(modes[mode], data, bytes);
        best[mode] = std::min(best[mode], server.elapsedNs);
        bestCpu[mode] = std::min(bestCpu[mode], server.cpuNs + client.cpuNs);
        if (mode == 0) {
          serverPeak = std::max(serverPeak, server.peakRssMb);
          clientPeak = std::max(clientPeak, client.peakRssMb);
        }
      }
    }
    auto mbPerSecond = [&](std::int64_t ns) {
      return static_cast<double>(bytes) / 1e6 / (static_cast<double>(ns) / 1e9);
    };
    double ours = mbPerSecond(best[0]), reference = mbPerSecond(best[1]);
    std::printf(
        "tls_mb_s: %.1f\nreference_mb_s: %.1f\nratio: %.3f\nserver_peak_rss_mb: %.1f\n"
        "client_peak_rss_mb: %.1f\nopenssl_defaults_mb_s: %.1f\n"
        "tls_mb_per_cpu_s: %.1f\nreference_mb_per_cpu_s: %.1f\n",
        ours, reference, ours / reference, serverPeak, clientPeak, mbPerSecond(best[2]), mbPerSecond(bestCpu[0]),
        mbPerSecond(bestCpu[1]));
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tls_throughput: %s\n", failure.what());
    return 1;
  }
}
