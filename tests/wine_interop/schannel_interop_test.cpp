// The Schannel channel built for Windows and run under Wine (tools/tls_probe) against the
// OpenSSL channel of this machine over loopback: the handshake between the two TLS
// libraries, bytes both ways, both fingerprints and the close_notify. Without the probe
// or Wine the tests skip.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/security/tls_channel.h"
#include "tests/support/child_process.h"
#include "tests/engine/security/loopback.h"
#include "tests/engine/security/tls_identities.h"
#include "tests/support/temp_folder.h"
#include "tests/wine_interop/wine_programs.h"

namespace localsend {
namespace {

using security_testing::devices;
using security_testing::Fd;
using testing_support::ChildProcess;
using testing_support::fileStreams;

namespace fs = std::filesystem;

using wine_testing::kWine;
using wine_testing::kWineGuardMs;
using wine_testing::probeLines;

fs::path probeProgram() { return wine_testing::windowsProgram("tools/tls_probe", "tls_probe"); }

// Receives and sends on the connection give up after the guard instead of hanging
// when Wine stops answering.
void guardConnection(int socket) {
  timeval guard{kWineGuardMs / 1000, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
}

std::string readLine(TlsChannel& channel) {
  std::string text;
  char byte;
  while (channel.read(&byte, 1) == 1 && byte != '\n') text.push_back(byte);
  return text;
}

class SchannelInterop : public testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = wine_testing::wineUnavailable(probeProgram());
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  }

  // What the probe printed, cut short for failure messages.
  std::string probeOutput() const { return testing_support::TempFolder::read(output_).substr(0, 2000); }

  testing_support::TempFolder folder_;
  fs::path output_ = folder_ / "probe.txt";
};

TEST_F(SchannelInterop, SchannelClientAndOpenSslServerTalkBothWaysAndClose) {
  auto& all = devices();
  std::uint16_t port = 0;
  Fd listener = security_testing::listenLoopback(&port);
  ChildProcess probe(fileStreams({kWine, probeProgram().string(), "connect", std::to_string(port), "ping from Windows"},
                                 "/dev/null", output_));
  ASSERT_TRUE(probe.started());
  // The probe connects once its credentials are made, or tells why it cannot.
  pollfd waiting{listener.get(), POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWineGuardMs);
  while (::poll(&waiting, 1, 200) == 0 && !probeLines(output_).count("error") &&
         std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_TRUE(waiting.revents & POLLIN) << "the probe never connected: " << probeOutput();
  Fd connection(::accept(listener.get(), nullptr, nullptr));
  ASSERT_GE(connection.get(), 0);
  guardConnection(connection.get());

  TlsChannel server(connection.get(), *all.server.server);
  std::string error;
  ASSERT_TRUE(server.handshake(&error)) << error << "\n" << probeOutput();
  EXPECT_EQ(readLine(server), "ping from Windows");
  // Many records, then close_notify right behind them and the connection's end, as the
  // HTTPS server ends one: the probe reads everything, then the orderly end.
  const std::string answer = "pong " + std::string(100000, 'x');
  ASSERT_TRUE(server.write((answer + "\n").data(), answer.size() + 1));
  const std::string serverProtocol = server.protocol();
  const std::string serverSuite = server.suite();
  server.shutdown();
  connection.reset();

  EXPECT_EQ(probe.wait(std::chrono::seconds(kWineGuardMs / 1000)), 0) << probeOutput();
  auto lines = probeLines(output_);
  EXPECT_EQ(lines["peer"], all.server.identity.fingerprint);
  ASSERT_EQ(lines["own"].size(), 64u) << probeOutput();
  EXPECT_EQ(server.peerFingerprint(), lines["own"]);
  EXPECT_EQ(lines["protocol"], serverProtocol);
  EXPECT_TRUE(lines["protocol"] == "TLSv1.2" || lines["protocol"] == "TLSv1.3") << lines["protocol"];
  // Schannel offers the system's order; our server still picks its own first choice.
  EXPECT_NE(serverSuite.find("AES_128_GCM"), std::string::npos) << serverSuite;
  EXPECT_TRUE(lines["received"] == answer) << lines["received"].size() << " bytes came, not " << answer.size();
  EXPECT_EQ(lines["end"], "0");
  EXPECT_EQ(lines["write-after-end"], "0");
}

// A Schannel that cannot serve (Wine's refuses AcceptSecurityContext) skips with its status.
TEST_F(SchannelInterop, OpenSslClientAndSchannelServerTalkBothWays) {
  auto& all = devices();
  ChildProcess probe(fileStreams({kWine, probeProgram().string(), "serve"}, "/dev/null", output_));
  ASSERT_TRUE(probe.started());
  std::map<std::string, std::string> lines;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWineGuardMs);
  while (!lines.count("port") && !lines.count("error") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lines = probeLines(output_);
  }
  ASSERT_TRUE(lines.count("port")) << probeOutput();

  Fd connection = security_testing::connectLoopback(static_cast<std::uint16_t>(std::stoi(lines["port"])));
  ASSERT_GE(connection.get(), 0);
  guardConnection(connection.get());
  TlsChannel client(connection.get(), *all.client.client);
  std::string error;
  if (!client.handshake(&error)) {
    probe.wait(std::chrono::seconds(kWineGuardMs / 1000));
    lines = probeLines(output_);
    if (lines["error"].rfind("AcceptSecurityContext 0x80090302", 0) == 0)
      GTEST_SKIP() << "this Schannel cannot serve: " << lines["error"];
    FAIL() << error << "\n" << probeOutput();
  }
  ASSERT_TRUE(client.write("ping\n", 5));
  EXPECT_EQ(readLine(client), "echo: ping");
  client.shutdown();
  EXPECT_EQ(probe.wait(std::chrono::seconds(kWineGuardMs / 1000)), 0) << probeOutput();
  lines = probeLines(output_);
  EXPECT_EQ(client.peerFingerprint(), lines["own"]);
  EXPECT_EQ(lines["peer"], all.client.identity.fingerprint);
  EXPECT_EQ(lines["received"], "ping");
}

}  // namespace
}  // namespace localsend
