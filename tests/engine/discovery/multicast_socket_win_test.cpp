// The multicast socket on Winsock: sockets of several networks share the port, join
// the group on the loopback address, and receive datagrams sent to them over
// loopback. Nothing is sent to the group: datagrams go to 127.0.0.1 only.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "engine/discovery/multicast_socket.h"

namespace localsend {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A datagram from a plain UDP socket of the test to 127.0.0.1:port.
void sendOverLoopback(std::uint16_t port, const std::string& datagram) {
  SOCKET sender = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(sender, INVALID_SOCKET);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(kLoopback);
  where.sin_port = htons(port);
  EXPECT_EQ(::sendto(sender, datagram.data(), static_cast<int>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&where),
                     sizeof where),
            static_cast<int>(datagram.size()));
  ::closesocket(sender);
}

std::uint16_t boundPort(SocketHandle socket) {
  sockaddr_in where{};
  int size = sizeof where;
  if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&where), &size) != 0) return 0;
  return ntohs(where.sin_port);
}

TEST(MulticastSocketWin, TwoNetworksShareThePortAndJoinTheGroup) {
  int error = 0;
  Socket first = createMulticastSocket(&error);
  ASSERT_TRUE(first.valid()) << error;
  Socket second = createMulticastSocket(&error);
  ASSERT_TRUE(second.valid()) << error;
  EXPECT_TRUE(bindMulticastPort(first.handle(), &error)) << error;
  EXPECT_TRUE(bindMulticastPort(second.handle(), &error)) << error;
  EXPECT_EQ(boundPort(first.handle()), kDefaultPort);
  EXPECT_TRUE(joinMulticastGroup(first.handle(), kLoopback, &error)) << error;
  // An address that is not the machine's names no interface to join on.
  error = 0;
  EXPECT_FALSE(joinMulticastGroup(second.handle(), 0xC0000201, &error));  // 192.0.2.1
  EXPECT_NE(error, 0);
}

TEST(MulticastSocketWin, ReceivesWithItsSourceAndIsQuietOnTimeoutOrOversize) {
  int error = 0;
  Socket socket = createMulticastSocket(&error);
  ASSERT_TRUE(socket.valid()) << error;
  bindForSending(socket.handle(), kLoopback);
  setMulticastSending(socket.handle(), kLoopback);
  const std::uint16_t port = boundPort(socket.handle());
  ASSERT_NE(port, 0);

  char buffer[64];
  std::size_t length = 0;
  std::uint32_t source = 0;
  sendOverLoopback(port, "{\"alias\":\"Peer\"}");
  ASSERT_EQ(receiveDatagram(socket.handle(), buffer, sizeof buffer, &length, &source), DatagramResult::received);
  EXPECT_EQ(std::string(buffer, length), "{\"alias\":\"Peer\"}");
  EXPECT_EQ(source, kLoopback);

  // Longer than the buffer: dropped, and the receive comes back at once to go on.
  sendOverLoopback(port, std::string(100, 'x'));
  EXPECT_EQ(receiveDatagram(socket.handle(), buffer, sizeof buffer, &length, &source), DatagramResult::quiet);

  // Nothing arrives: the receive timeout ends the wait.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(receiveDatagram(socket.handle(), buffer, sizeof buffer, &length, &source), DatagramResult::quiet);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kMulticastReceiveTimeoutMs / 2));
}

TEST(MulticastSocketWin, WakeEndsAReceiveBlockedWithoutTimeout) {
  int error = 0;
  Socket socket = createMulticastSocket(&error);
  ASSERT_TRUE(socket.valid()) << error;
  bindForSending(socket.handle(), kLoopback);
  const SocketHandle handle = socket.handle();
  auto receive = std::async(std::launch::async, [handle] {
    char buffer[64];
    std::size_t length = 0;
    std::uint32_t source = 0;
    return receiveDatagram(handle, buffer, sizeof buffer, &length, &source);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  wakeReceiver(handle);
  const bool woken = receive.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!woken) socket.close();  // so the receive ends and the test can report
  ASSERT_TRUE(woken);
  EXPECT_NE(receive.get(), DatagramResult::received);
}

}  // namespace
}  // namespace localsend
