#include "engine/security/tls_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <regex>
#include <thread>

#include "engine/security/hash.h"
#include "tests/engine/security/loopback.h"
#include "tests/engine/security/tls_identities.h"

namespace localsend {
namespace {

using security_testing::connectedPair;
using security_testing::devices;
using security_testing::Fd;

// Reads until count bytes came or the channel ended.
std::string readBytes(TlsChannel& channel, std::size_t count) {
  std::string text;
  char buffer[4096];
  while (text.size() < count) {
    int got = channel.read(buffer, static_cast<int>(std::min<std::size_t>(sizeof buffer, count - text.size())));
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Both ends of one connection with the handshake done on both sides.
struct OpenPair {
  std::pair<Fd, Fd> sockets = connectedPair();
  std::unique_ptr<TlsChannel> server;
  std::unique_ptr<TlsChannel> client;

  OpenPair(const TlsCredentials& serverSide, const TlsCredentials& clientSide, std::string resumeKey = {}) {
    server = std::make_unique<TlsChannel>(sockets.first.get(), serverSide);
    client = std::make_unique<TlsChannel>(sockets.second.get(), clientSide, std::move(resumeKey));
    auto serverDone = std::async(std::launch::async, [&] {
      std::string error;
      bool done = server->handshake(&error);
      EXPECT_TRUE(done) << error;
      return done;
    });
    std::string error;
    EXPECT_TRUE(client->handshake(&error)) << error;
    EXPECT_TRUE(serverDone.get());
  }
};

TEST(TlsChannel, HandshakeInBothVersionsAgreesOnOurFirstSuiteAndShowsBothFingerprints) {
  auto& all = devices();
  struct Case {
    const TlsCredentials& server;
    const TlsCredentials& client;
    const char* protocol;
    const char* suite;  // our own order's first choice
  };
  const Case cases[] = {
      {*all.server.server, *all.client.client, "TLSv1.3", "TLS_AES_128_GCM_SHA256"},
      {*all.server.server12, *all.client.client, "TLSv1.2", "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
      {*all.server.server, *all.client.client12, "TLSv1.2", "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    OpenPair pair(c.server, c.client);
    EXPECT_EQ(pair.server->protocol(), c.protocol);
    EXPECT_EQ(pair.client->protocol(), c.protocol);
    EXPECT_EQ(pair.server->suite(), c.suite);
    EXPECT_EQ(pair.client->suite(), c.suite);
    EXPECT_EQ(pair.server->peerFingerprint(), all.client.identity.fingerprint);
    EXPECT_EQ(pair.client->peerFingerprint(), all.server.identity.fingerprint);

    ASSERT_TRUE(pair.client->write("ping", 4));
    EXPECT_EQ(readBytes(*pair.server, 4), "ping");
    ASSERT_TRUE(pair.server->write("pong", 4));
    EXPECT_EQ(readBytes(*pair.client, 4), "pong");
  }
}

TEST(TlsChannel, SecondConnectionToTheSameDeviceResumesAndStillKnowsBothCertificates) {
  auto& all = devices();
  struct Case {
    const TlsCredentials& server;
    const TlsCredentials& client;
    const char* key;
  };
  const Case cases[] = {
      {*all.server.server, *all.client.client, "127.0.0.1:53317/a"},
      {*all.server.server12, *all.client.client12, "127.0.0.1:53317/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    {
      OpenPair first(c.server, c.client, c.key);
      EXPECT_FALSE(first.client->resumed());
      // A TLS 1.3 server hands out its ticket after the handshake; a read takes it in.
      ASSERT_TRUE(first.server->write("x", 1));
      EXPECT_EQ(readBytes(*first.client, 1), "x");
      // Only a session ended in order may be resumed.
      first.client->shutdown();
      first.server->shutdown();
    }
    OpenPair second(c.server, c.client, c.key);
    EXPECT_TRUE(second.client->resumed());
    EXPECT_TRUE(second.server->resumed());
    EXPECT_EQ(second.server->peerFingerprint(), all.client.identity.fingerprint);
    EXPECT_EQ(second.client->peerFingerprint(), all.server.identity.fingerprint);

    OpenPair otherDevice(c.server, c.client, std::string(c.key) + "-other");
    EXPECT_FALSE(otherDevice.client->resumed());
    OpenPair noKey(c.server, c.client);
    EXPECT_FALSE(noKey.client->resumed());
  }
}

TEST(TlsChannel, RecordSentRightAfterTheHandshakeIsTheFirstRead) {
  auto& all = devices();
  for (const TlsCredentials* serverSide : {all.server.server.get(), all.server.server12.get()}) {
    auto sockets = connectedPair();
    TlsChannel server(sockets.first.get(), *serverSide);
    TlsChannel client(sockets.second.get(), *all.client.client);
    // The server writes at once, so its first record follows its last handshake bytes
    // closely; the client reads only once everything has arrived.
    auto serverDone = std::async(std::launch::async, [&] {
      std::string error;
      return server.handshake(&error) && server.write("early", 5);
    });
    std::string error;
    ASSERT_TRUE(client.handshake(&error)) << error;
    ASSERT_TRUE(serverDone.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readBytes(client, 5), "early") << server.protocol();
  }
}

TEST(TlsChannel, CloseNotifyEndsReadsOnlyAfterTheDataBeforeIt) {
  OpenPair pair(*devices().server.server, *devices().client.client);
  EXPECT_TRUE(pair.server->write("", 0));
  ASSERT_TRUE(pair.server->write("last words", 10));
  pair.server->shutdown();
  EXPECT_FALSE(pair.server->write("more", 4));  // no longer open
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  EXPECT_EQ(readBytes(*pair.client, 10), "last words");
  char byte;
  EXPECT_EQ(pair.client->read(&byte, 1), 0);
  EXPECT_EQ(pair.client->read(&byte, 1), 0);
  EXPECT_FALSE(pair.client->write("late", 4));
}

TEST(TlsChannel, ChannelThatIsNotOpenRefusesReadAndWrite) {
  auto sockets = connectedPair();
  TlsChannel channel(sockets.first.get(), *devices().server.server);
  char byte;
  EXPECT_EQ(channel.read(&byte, 1), -1);
  EXPECT_FALSE(channel.write("x", 1));
  channel.shutdown();  // nothing to end: sends nothing
  ::shutdown(sockets.first.get(), SHUT_WR);
  EXPECT_EQ(::recv(sockets.second.get(), &byte, 1, 0), 0);
}

TEST(TlsChannel, PeerClosingMidHandshakeIsReportedAsSuch) {
  auto& all = devices();
  struct Case {
    const char* side;
    const TlsCredentials& credentials;
    std::string sentBeforeClosing;
  };
  // A ClientHello record header promising more than the peer sends.
  const Case cases[] = {
      {"server", *all.server.server, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
      {"server", *all.server.server, ""},
      {"client", *all.client.client, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    auto sockets = connectedPair();
    TlsChannel channel(sockets.first.get(), c.credentials);
    std::thread peer([&] {
      if (!c.sentBeforeClosing.empty())
        ::send(sockets.second.get(), c.sentBeforeClosing.data(), c.sentBeforeClosing.size(), MSG_NOSIGNAL);
      char buffer[512];
      if (std::string(c.side) == "client") ::recv(sockets.second.get(), buffer, sizeof buffer, 0);
      ::shutdown(sockets.second.get(), SHUT_RDWR);
    });
    std::string error;
    EXPECT_FALSE(channel.handshake(&error));
    peer.join();
    EXPECT_EQ(error, "the connection closed during the handshake");
    EXPECT_FALSE(channel.isOpen());
  }
}

TEST(TlsChannel, PlainHttpPeerGivesTheCallsStatusText) {
  auto sockets = connectedPair();
  TlsChannel channel(sockets.first.get(), *devices().server.server);
  std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(sockets.second.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string error;
  EXPECT_FALSE(channel.handshake(&error));
  EXPECT_TRUE(std::regex_match(error, std::regex("SSL_accept 0x[0-9A-F]{8}"))) << error;
  EXPECT_NE(error, "SSL_accept 0x00000000");
}

TEST(TlsChannel, ShuttingTheSocketDownEndsABlockedRead) {
  OpenPair pair(*devices().server.server, *devices().client.client);
  auto reading = std::async(std::launch::async, [&] {
    char buffer[100];
    return pair.server->read(buffer, sizeof buffer);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::shutdown(pair.sockets.first.get(), SHUT_RDWR);
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reading.get(), 0);
  EXPECT_FALSE(pair.server->write("x", 1));
}

TEST(TlsChannel, LargeWriteArrivesWholeAndInOrder) {
  OpenPair pair(*devices().server.server, *devices().client.client);
  std::string data(8 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  auto writing = std::async(std::launch::async, [&] {
    bool sent = pair.client->write(data.data(), data.size());
    pair.client->shutdown();
    return sent;
  });
  Sha256 received;
  std::uint64_t count = 0;
  std::vector<char> buffer(65536);
  for (;;) {
    int got = pair.server->read(buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_GE(got, 0);
    if (got == 0) break;
    received.add(buffer.data(), static_cast<std::uint64_t>(got));
    count += static_cast<std::uint64_t>(got);
  }
  EXPECT_TRUE(writing.get());
  EXPECT_EQ(count, data.size());
  EXPECT_EQ(received.hex(), sha256Hex(data));
}

}  // namespace
}  // namespace localsend
