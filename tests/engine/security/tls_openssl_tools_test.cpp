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

// The result is 0 only when the shell found the program and it exited cleanly. A machine without
// the tool gives another value, and the tests then skip instead of failing.
bool haveOpenSslTool() { return std::system("openssl version >/dev/null 2>&1") == 0; }

// The device's certificate as PEM and the path of its key in the key store, for the tool.
struct ToolFiles {
  // Path of the PEM file that toolFiles writes, not the PEM text itself.
  std::string certificate;
  std::string key;
};

// The device holds its certificate as DER, which is decoded here and written again as NAME.pem.
// The key is not copied: its path leads into the key folder that the test devices share. The
// folder must outlive the tool's use of the certificate.
ToolFiles toolFiles(const TempFolder& folder, const Device& device, const std::string& name) {
  // d2i_X509 moves the pointer it is given past the bytes it has read, so it works on this local
  // one.
  const auto* bytes = reinterpret_cast<const unsigned char*>(device.identity.certificate.data());
  X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(device.identity.certificate.size()));
  BIO* out = BIO_new_file((folder / (name + ".pem")).c_str(), "w");
  PEM_write_bio_X509(out, certificate);
  // Freeing the BIO flushes and closes the file, which must happen before the tool is started on
  // it.
  BIO_free(out);
  X509_free(certificate);
  return {(folder / (name + ".pem")).string(), devices().keyFolder + "/" + device.identity.keyName};
}

// May be called while the tool still runs and then gives only what has been written so far. The
// name must match the output file passed to fileStreams below.
std::string reportOf(const TempFolder& folder) { return TempFolder::read(folder / "tool.out"); }

// What our server agreed with one run of "openssl s_client" that sent a line and read
// our answer.
struct ToolClientRun {
  // Empty when the client sent no certificate.
  std::string fingerprint;
  std::string protocol;
  // In the standard spelling, such as TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384, where the tool's own
  // options say ECDHE-RSA-AES256-GCM-SHA384.
  std::string suite;
};

// Plays one whole exchange: listen, start the tool, accept, handshake, read a line, answer, close.
// The listener comes before the tool because the tool connects as soon as it starts and needs the
// port number on its command line.
ToolClientRun serveToolClient(const TempFolder& folder, std::vector<std::string> options) {
  std::uint16_t port = 0;
  Fd listener = listenLoopback(&port);
  // Besides silencing the session report, -quiet keeps s_client connected after its input has
  // ended. Without it the tool could leave after "hello" and never print our answer.
  std::vector<std::string> arguments = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                        "-quiet"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  ChildProcess tool(fileStreams(arguments, folder.write("input", "hello\n"), folder / "tool.out"));
  EXPECT_TRUE(tool.started());
  // EXPECT_TRUE does not leave the function, and the accept below would wait for a client that
  // never comes. ASSERT_TRUE cannot be used here, as the function returns a value.
  if (!tool.started()) return {};

  Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  TlsChannel channel(connection.get(), *devices().server.server);
  std::string error;
  EXPECT_TRUE(channel.handshake(&error)) << error << "\n" << reportOf(folder);
  ToolClientRun run{channel.peerFingerprint(), channel.protocol(), channel.suite()};
  std::string received;
  char buffer[64];
  // One read need not bring the whole line: "hel" and then "lo\n" are joined here. An end or an
  // error stops the loop as well, and the comparison below then shows what was missing.
  while (channel.isOpen() && received.find('\n') == std::string::npos) {
    int got = channel.read(buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(received, "hello\n");
  EXPECT_TRUE(channel.write("bye\n", 4));
  // As s_client stays past the end of its input, it exits only when the connection ends. Both the
  // TLS session and the socket are therefore closed before waiting for it.
  channel.shutdown();
  ::shutdown(connection.get(), SHUT_RDWR);
  EXPECT_EQ(tool.wait(kToolGuard), 0) << reportOf(folder);
  // Looked at only after the tool has exited, when its output is complete.
  EXPECT_NE(reportOf(folder).find("bye"), std::string::npos) << reportOf(folder);
  return run;
}

// A client certificate is asked for but not demanded: without one the handshake still succeeds and
// the fingerprint is empty. No version is given to the tool, so TLS 1.3 has to come out of the
// negotiation.
TEST(OpenSslTools, OurServerTakesAClientWithOrWithoutCertificate) {
  if (!haveOpenSslTool()) GTEST_SKIP() << "no openssl tool";
  auto& all = devices();
  for (bool withCertificate : {true, false}) {
    SCOPED_TRACE(withCertificate ? "with certificate" : "without certificate");
    TempFolder folder;
    ToolFiles files = toolFiles(folder, all.client, "client");
    std::vector<std::string> options;
    if (withCertificate) options = {"-cert", files.certificate, "-key", files.key};
    ToolClientRun run = serveToolClient(folder, options);
    EXPECT_EQ(run.fingerprint, withCertificate ? all.client.identity.fingerprint : "");
    EXPECT_EQ(run.protocol, "TLSv1.3");
  }
}

// Our server picks by its own order (AES-128-GCM first) whatever the client prefers,
// and still takes a client that offers only a suite further down that order.
TEST(OpenSslTools, OurServerKeepsItsSuiteOrderAndTakesClientsOfferingOthers) {
  if (!haveOpenSslTool()) GTEST_SKIP() << "no openssl tool";
  struct Case {
    std::vector<std::string> options;
    const char* protocol;
    const char* suite;
  };
  // Both cases that offer three suites name ChaCha20 first and AES-128-GCM last, so following the
  // client's order would show as a ChaCha20 result. TLS 1.3 suites are set with -ciphersuites,
  // those of TLS 1.2 with -cipher.
  const Case cases[] = {
      {{"-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256"},
       "TLSv1.3",
       "TLS_AES_128_GCM_SHA256"},
      {{"-ciphersuites", "TLS_AES_256_GCM_SHA384"}, "TLSv1.3", "TLS_AES_256_GCM_SHA384"},
      {{"-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}, "TLSv1.3", "TLS_CHACHA20_POLY1305_SHA256"},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256"},
       "TLSv1.2",
       "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, "TLSv1.2", "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, "TLSv1.2", "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
      // An older client with neither GCM nor ChaCha20 still connects.
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA256"}, "TLSv1.2", "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256"},
  };
  for (const Case& c : cases) {
    // The last option is the suite list, which tells the cases apart.
    SCOPED_TRACE(c.options.back());
    TempFolder folder;
    ToolClientRun run = serveToolClient(folder, c.options);
    EXPECT_EQ(run.protocol, c.protocol);
    EXPECT_EQ(run.suite, c.suite);
  }
}

// Against a server that takes the client's order our first choice is agreed; one
// that has only some other suite is still reached.
TEST(OpenSslTools, OurClientTalksToOpenSslServerInBothVersions) {
  if (!haveOpenSslTool()) GTEST_SKIP() << "no openssl tool";
  auto& all = devices();
  struct Case {
    std::vector<std::string> options;
    const char* suite;
  };
  const Case cases[] = {
      {{"-tls1_3"}, "TLS_AES_128_GCM_SHA256"},
      {{"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}, "TLS_CHACHA20_POLY1305_SHA256"},
      {{"-tls1_2"}, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"},
  };
  for (const Case& c : cases) {
    // The expected protocol is derived from this option, so each case must put its version first.
    const std::string& version = c.options.front();
    SCOPED_TRACE(c.options.back());
    TempFolder folder;
    ToolFiles files = toolFiles(folder, all.server, "server");
    // -verify asks for our client certificate; -www answers with a page naming it.
    std::vector<std::string> arguments = {"openssl", "s_server", "-accept",  "127.0.0.1:0", "-cert", files.certificate,
                                          "-key",    files.key,  "-naccept", "1",           "-www",  "-verify",
                                          "1"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ChildProcess tool(fileStreams(arguments, folder.write("input", ""), folder / "tool.out"));
    ASSERT_TRUE(tool.started());
    std::smatch port;
    std::string report;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::regex_search(report = reportOf(folder), port, std::regex("ACCEPT 127\\.0\\.0\\.1:([0-9]+)")) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(port.empty()) << report;

    // With -naccept 1 the tool serves a single connection and exits, so trying the port beforehand
    // would use up that one.
    Fd socket = connectLoopback(static_cast<std::uint16_t>(std::stoi(port[1])));
    ASSERT_GE(socket.get(), 0);
    TlsChannel channel(socket.get(), *all.client.client);
    std::string error;
    ASSERT_TRUE(channel.handshake(&error)) << error;
    EXPECT_EQ(channel.peerFingerprint(), all.server.identity.fingerprint);
    EXPECT_EQ(channel.protocol(), version == "-tls1_3" ? "TLSv1.3" : "TLSv1.2");
    EXPECT_EQ(channel.suite(), c.suite);
    std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_TRUE(channel.write(request.data(), request.size()));
    std::string page;
    char buffer[4096];
    // The page has no length we rely on: reading goes on until the server ends the connection.
    for (int got; (got = channel.read(buffer, sizeof buffer)) > 0;) page.append(buffer, static_cast<std::size_t>(got));
    channel.shutdown();
    EXPECT_EQ(page.rfind("HTTP/1.0 200 ok", 0), 0u) << page;
    // With -verify the server accepts a client that sends no certificate, so a finished handshake
    // alone would not prove that ours was sent. The page does.
    EXPECT_NE(page.find("Client certificate"), std::string::npos) << page;
    EXPECT_EQ(tool.wait(kToolGuard), 0) << reportOf(folder);
  }
}

}  // namespace
}  // namespace localsend
