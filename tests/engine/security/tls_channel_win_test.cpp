// The Schannel channel on its own: credentials that cannot be had, and client handshakes
// against loopback peers that end or answer nonsense. The handshake against a real TLS
// peer is the wine-labelled test that runs tools/tls_probe against the OpenSSL side.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "engine/security/tls_channel.h"
#include "tools/tls_probe/probe_credentials_win.h"

namespace localsend {
namespace {

using tls_probe::ProbeCredentials;

// A loopback connection whose far end a peer function plays on a thread of its own.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<void(SOCKET)> peer) {
    WSADATA winsock{};
    ::WSAStartup(MAKEWORD(2, 2), &winsock);
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof where;
    ::bind(listener, reinterpret_cast<sockaddr*>(&where), size);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size);
    client_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (::connect(client_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
      throw std::runtime_error("no loopback connection");
    SOCKET peerEnd = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    thread_ = std::thread([peerEnd, peer] {
      peer(peerEnd);
      ::closesocket(peerEnd);
    });
  }
  ~LoopbackPeer() {
    ::shutdown(client_, SD_BOTH);
    thread_.join();
    ::closesocket(client_);
    ::WSACleanup();
  }
  SocketHandle client() const { return static_cast<SocketHandle>(client_); }

 private:
  SOCKET client_ = INVALID_SOCKET;
  std::thread thread_;
};

const ProbeCredentials& clientCredentials() {
  static ProbeCredentials* made = [] {
    std::string error;
    auto credentials = ProbeCredentials::make(true, &error);
    if (!credentials) throw std::runtime_error("no client credentials: " + error);
    return credentials.release();
  }();
  return *made;
}

// Takes the ClientHello (at least its record header) before the peer acts.
void takeClientHello(SOCKET socket) {
  char buffer[4096];
  ::recv(socket, buffer, sizeof buffer, 0);
}

TEST(SchannelCredentials, CertificateWithoutUsableKeyGivesNoCredential) {
  struct Case {
    const char* name;
    std::string certificate;
    bool client;
    const char* error;  // a pattern of the whole text
  };
  const std::string certificate = clientCredentials().certificate();
  const Case cases[] = {
      {"server, no such key", certificate, false, "AcquireCredentialsHandle 0x[0-9A-F]{8}"},
      {"client, no such key", certificate, true, "AcquireCredentialsHandle 0x[0-9A-F]{8}"},
      {"not a certificate", "not DER", false, "CertCreateCertificateContext 0x[0-9A-F]{8}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Identity identity;
    identity.certificate = c.certificate;
    identity.keyName = std::string(kKeyNamePrefix) + "{00000000-0000-4000-8000-000000000000}";
    std::string error;
    EXPECT_EQ(acquireCredentials(identity, c.client, &error), nullptr);
    EXPECT_TRUE(std::regex_match(error, std::regex(c.error))) << error;
  }
}

TEST(SchannelClient, PeerThatClosesDuringTheHandshakeLeavesTheChannelShut) {
  LoopbackPeer peer(takeClientHello);
  TlsChannel channel(peer.client(), clientCredentials().credentials());
  std::string error;
  EXPECT_FALSE(channel.handshake(&error));
  EXPECT_EQ(error, "the connection closed during the handshake");
  EXPECT_FALSE(channel.isOpen());
  char buffer[16];
  EXPECT_EQ(channel.read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(channel.write("x", 1));
  EXPECT_EQ(channel.protocol(), "");
  EXPECT_EQ(channel.peerFingerprint(), "");
  channel.shutdown();  // not open: nothing to end
}

TEST(SchannelClient, PeerThatAnswersNoTlsFailsWithTheStatusText) {
  // A whole handshake record whose one message, a ServerHello, is empty.
  LoopbackPeer peer([](SOCKET socket) {
    takeClientHello(socket);
    const char record[] = {0x16, 0x03, 0x03, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00};
    ::send(socket, record, sizeof record, 0);
    ::shutdown(socket, SD_SEND);
    char buffer[4096];
    while (::recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
  });
  TlsChannel channel(peer.client(), clientCredentials().credentials());
  std::string error;
  EXPECT_FALSE(channel.handshake(&error));
  EXPECT_TRUE(std::regex_match(error, std::regex("InitializeSecurityContext 0x8[0-9A-F]{7}"))) << error;
  EXPECT_FALSE(channel.isOpen());
}

}  // namespace
}  // namespace localsend
