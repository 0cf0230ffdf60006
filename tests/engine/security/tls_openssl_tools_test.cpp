// Our channels against the openssl command-line tool on the other end.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "engine/security/tls_channel.h"
#include "tests/engine/security/loopback.h"
#include "tests/engine/security/tls_identities.h"
#include "tests/support/child_process.h"

namespace localsend {
namespace {

using namespace security_testing;
using testing_support::ChildProcess;
using testing_support::fileStreams;
using testing_support::TempFolder;

// A guard against a hung tool, never a measure of speed.
constexpr std::chrono::seconds kToolGuard(20);

// Exit status 0 of a silent version call. The tests skip themselves where it fails.
bool haveOpenSslTool() { return std::system("openssl version >/dev/null 2>&1") == 0; }

// The device's certificate as PEM and the path of its key in the key store, for the tool.
struct ToolFiles {
  // Lies in the folder given to toolFiles, so that folder must outlive the tool's run.
  std::string certificate;
  std::string key;
};

// Turns the identity's DER certificate into a PEM file called after name. The key is not copied:
// the tool reads it straight from the key store, where the file is called keyName.
ToolFiles toolFiles(const TempFolder& folder, const Device& device, const std::string& name) {
  // d2i_X509 moves the pointer it is given past the bytes it parsed, so it gets this separate
  // variable.
  const auto* bytes = reinterpret_cast<const unsigned char*>(device.identity.certificate.data());
  X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(device.identity.certificate.size()));
  BIO* out = BIO_new_file((folder / (name + ".pem")).c_str(), "w");
  PEM_write_bio_X509(out, certificate);
  // Freeing the BIO flushes and closes the file; before that the tool could find it incomplete.
  BIO_free(out);
  X509_free(certificate);
  return {(folder / (name + ".pem")).string(), devices().keyFolder + "/" + device.identity.keyName};
}

// Reads the file anew on each call, so it can be polled while the tool still runs.
std::string reportOf(const TempFolder& folder) { return TempFolder::read(folder / "tool.out"); }

TEST(OpenSslTools, OurServerTakesAClientWithOrWithoutCertificate) {
  if (!haveOpenSslTool()) GTEST_SKIP() << "no openssl tool";
  auto& all = devices();
  for (bool withCertificate : {true, false}) {
    SCOPED_TRACE(withCertificate ? "with certificate" : "without certificate");
    TempFolder folder;
    ToolFiles files = toolFiles(folder, all.client, "client");
    std::uint16_t port = 0;
    // Listening before the tool starts, so its connect cannot come too early.
    Fd listener = listenLoopback(&port);
    // -quiet keeps session details out of the output and also makes s_client stay connected when
    // its input ends. The input file ends right after "hello", so without it the tool could leave
    // before our answer.
    std::vector<std::string> arguments = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                          "-quiet"};
    if (withCertificate) arguments.insert(arguments.end(), {"-cert", files.certificate, "-key", files.key});
    ChildProcess tool(fileStreams(arguments, folder.write("input", "hello\n"), folder / "tool.out"));
    ASSERT_TRUE(tool.started());

    Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    TlsChannel channel(connection.get(), *all.server.server);
    std::string error;
    ASSERT_TRUE(channel.handshake(&error)) << error;
    // A client without a certificate still gets through the handshake and shows up as an empty
    // fingerprint, not as an error.
    EXPECT_EQ(channel.peerFingerprint(), withCertificate ? all.client.identity.fingerprint : "");
    EXPECT_EQ(channel.protocol(), "TLSv1.3");
    std::string received;
    char buffer[64];
    // The line may come in several pieces, so reading goes on to the newline. A close or an error
    // ends the loop, and the comparison below then shows what did arrive.
    while (received.find('\n') == std::string::npos) {
      int got = channel.read(buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(received, "hello\n");
    EXPECT_TRUE(channel.write("bye\n", 4));
    // The TLS close goes out while the socket is still open. The tool ignores the end of its
    // input, so it is the end of the connection that lets it exit.
    channel.shutdown();
    ::shutdown(connection.get(), SHUT_RDWR);
    EXPECT_EQ(tool.wait(kToolGuard), 0) << reportOf(folder);
    EXPECT_NE(reportOf(folder).find("bye"), std::string::npos) << reportOf(folder);
  }
}

TEST(OpenSslTools, OurClientTalksToOpenSslServerInBothVersions) {
  if (!haveOpenSslTool()) GTEST_SKIP() << "no openssl tool";
  auto& all = devices();
  for (std::string version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    ToolFiles files = toolFiles(folder, all.server, "server");
    // -verify asks for our client certificate; -www answers with a page naming it.
    ChildProcess tool(fileStreams({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", files.certificate, "-key",
                                   files.key, "-naccept", "1", "-www", "-verify", "1", version},
                                  folder.write("input", ""), folder / "tool.out"));
    ASSERT_TRUE(tool.started());
    // The matches point into report, so report is declared out here and must not change while port
    // is still read.
    std::smatch port;
    std::string report;
    // The tool is given port 0 and the system picks a free one, so the number is known only once
    // the ACCEPT line shows up in the output. The loop polls for it for up to 10 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::regex_search(report = reportOf(folder), port, std::regex("ACCEPT 127\\.0\\.0\\.1:([0-9]+)")) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(port.empty()) << report;

    Fd socket = connectLoopback(static_cast<std::uint16_t>(std::stoi(port[1])));
    ASSERT_GE(socket.get(), 0);
    // The same credentials serve both rounds, so it is the tool's flag that settles which version
    // is agreed on.
    TlsChannel channel(socket.get(), *all.client.client);
    std::string error;
    ASSERT_TRUE(channel.handshake(&error)) << error;
    EXPECT_EQ(channel.peerFingerprint(), all.server.identity.fingerprint);
    EXPECT_EQ(channel.protocol(), version == "-tls1_3" ? "TLSv1.3" : "TLSv1.2");
    std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_TRUE(channel.write(request.data(), request.size()));
    std::string page;
    char buffer[4096];
    // The answer to an HTTP/1.0 request ends with the connection, so the page is complete when
    // read gives no more bytes.
    for (int got; (got = channel.read(buffer, sizeof buffer)) > 0;) page.append(buffer, static_cast<std::size_t>(got));
    channel.shutdown();
    // rfind with position 0 can match at the very start alone, which makes this a test of the
    // prefix.
    EXPECT_EQ(page.rfind("HTTP/1.0 200 ok", 0), 0u) << page;
    EXPECT_NE(page.find("Client certificate"), std::string::npos) << page;
    // -naccept 1 makes the server leave after this one connection, so waiting for its exit is
    // bounded by the tool and not just by the guard.
    EXPECT_EQ(tool.wait(kToolGuard), 0) << reportOf(folder);
  }
}

}  // namespace
}  // namespace localsend
