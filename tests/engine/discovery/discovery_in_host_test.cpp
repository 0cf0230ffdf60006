// A Discovery in one lab host, fed registrations directly and announcements by a
// hand-made announcer in another host: the announcer
// is a plain UDP socket on the group, so the test decides exactly what is said and
// sees exactly what the discovery says back. The test's threads enter the hosts'
// network namespaces before they make any socket; nothing is sent on the machine's
// own interfaces.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/discovery/discovery.h"
#include "engine/http/address.h"
#include "engine/security/identity.h"
#include "engine/security/tls_channel.h"
#include "base/json.h"
#include "base/text.h"
#include "tests/engine/discovery/lab.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using namespace std::chrono_literals;
using base::Json;
using testing_support::Lab;

struct OwnDevice {
  testing_support::TempFolder root;
  Identity identity;
  std::unique_ptr<TlsCredentials> client;
};

const OwnDevice& ownDevice() {
  static OwnDevice* made = [] {
    auto* device = new OwnDevice;
    ::setenv("XDG_DATA_HOME", (device->root / "share").c_str(), 1);
    std::string error;
    auto identity = loadOrCreateIdentity(device->root / "data", &error);
    if (!identity) throw std::runtime_error("no identity: " + error);
    device->identity = *identity;
    device->client = acquireCredentials(device->identity, true, &error);
    if (!device->client) throw std::runtime_error("no credentials: " + error);
    return device;
  }();
  return *made;
}

// Runs work on a thread inside the lab host; threads that work starts stay there.
bool inHost(const Lab& lab, int host, const std::function<void()>& work) {
  bool entered = false;
  std::thread([&] {
    entered = lab.enter(host);
    if (entered) work();
  }).join();
  return entered;
}

// A plain UDP socket on the LocalSend group in a lab host, standing in for a device.
class Announcer {
 public:
  Announcer(const Lab& lab, int host, const std::string& ownAddress) : address_(parseAddress(ownAddress)) {
    inHost(lab, host, [&] {
      socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      const int on = 1;
      ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_port = htons(53317);
      bool bound = ::bind(socket_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
      ip_mreq membership{};
      membership.imr_multiaddr.s_addr = htonl(0xE00000A7);
      membership.imr_interface.s_addr = htonl(address_);
      bool joined = ::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
      timeval timeout{0, 100'000};
      ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      ready_ = bound && joined;
    });
  }
  ~Announcer() {
    if (socket_ >= 0) ::close(socket_);
  }
  bool ready() const { return ready_; }

  // Sends through the interface that holds from (one of the host's addresses).
  void send(const Json& datagram, const std::string& from) {
    in_addr through{};
    through.s_addr = htonl(parseAddress(from));
    ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &through, sizeof through);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(53317);
    group.sin_addr.s_addr = htonl(0xE00000A7);
    std::string text = datagram.dump();
    ::sendto(socket_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
  }

  // The next datagram from source within guard, parsed; none when nothing came.
  std::optional<Json> receiveFrom(const std::string& source, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      ssize_t got = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (got <= 0 || ntohl(from.sin_addr.s_addr) != parseAddress(source)) continue;
      return Json::parse(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    return std::nullopt;
  }

 private:
  std::uint32_t address_ = 0;
  int socket_ = -1;
  bool ready_ = false;
};

Json announcement(const std::string& fingerprint, bool announce) {
  // Nothing listens on this port in the announcer's host, so registering fails at once.
  return Json::makeObject({{"alias", "Fake " + fingerprint},
                           {"version", "2.1"},
                           {"deviceModel", "Phone"},
                           {"deviceType", "mobile"},
                           {"fingerprint", fingerprint},
                           {"port", 53317},
                           {"protocol", "https"},
                           {"download", false},
                           {"announce", announce},
                           {"announcement", announce}});
}

class DiscoveryInHost : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason = Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    lab_ = std::make_unique<Lab>(2);
    ASSERT_TRUE(lab_->made());
  }
  void TearDown() override {
    discovery_.reset();
    lab_.reset();
  }

  // A Discovery in host 1 on its one network.
  void startDiscovery(bool receiving) {
    own_.alias = "Here";
    own_.version = "2.2";
    own_.deviceModel = "Linux";
    own_.deviceType = "desktop";
    own_.fingerprint = ownDevice().identity.fingerprint;
    ASSERT_TRUE(inHost(*lab_, 1, [&] {
      Network network;
      network.index = static_cast<std::int32_t>(::if_nametoindex("lab0"));
      network.name = "lab0";
      network.addressText = lab_->address(1);
      network.address = parseAddress(network.addressText);
      network.prefixLength = 24;
      network.hardware = true;
      network.receiving = receiving;
      discovery_ = std::make_unique<Discovery>(*ownDevice().client, nullptr);
      discovery_->setOwnInfo(own_);
      discovery_->setNetworks({network});
    }));
  }

  // Waits until the discovery holds count devices.
  std::vector<Device> devicesOnce(std::size_t count, std::chrono::milliseconds guard = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    std::vector<Device> devices = discovery_->devices();
    while (devices.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      devices = discovery_->devices();
    }
    return devices;
  }

  std::unique_ptr<Lab> lab_;
  std::unique_ptr<Discovery> discovery_;
  DeviceInfo own_;
};

TEST_F(DiscoveryInHost, AnAnnouncerThatCannotBeRegisteredWithGetsAMulticastAnswer) {
  startDiscovery(true);
  Announcer announcer(*lab_, 2, lab_->address(2));
  ASSERT_TRUE(announcer.ready());
  announcer.send(announcement("FAKE1", true), lab_->address(2));

  std::optional<Json> answer = announcer.receiveFrom(lab_->address(1), 5s);
  ASSERT_TRUE(answer) << "no multicast answer came";
  EXPECT_EQ(answer->get("fingerprint").str(), own_.fingerprint);
  EXPECT_EQ(answer->get("alias").str(), "Here");
  EXPECT_TRUE(answer->get("announce").isBool() && !answer->get("announce").boolean);
  EXPECT_TRUE(answer->get("announcement").isBool() && !answer->get("announcement").boolean);
  EXPECT_EQ(answer->get("port").number, 53317);
  EXPECT_EQ(answer->get("protocol").str(), "https");

  std::vector<Device> devices = devicesOnce(1);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].info.fingerprint, "FAKE1");
  EXPECT_EQ(devices[0].address, lab_->address(2));
  EXPECT_FALSE(devices[0].verified) << "nothing proved the announcer's fingerprint";

  // A second announcement within 2 s is remembered but not answered again.
  announcer.send(announcement("FAKE1", true), lab_->address(2));
  EXPECT_FALSE(announcer.receiveFrom(lab_->address(1), 1500ms));
}

TEST_F(DiscoveryInHost, OnANetworkThatIsNotReceivingAnnouncersAreRememberedNotAnswered) {
  startDiscovery(false);
  Announcer announcer(*lab_, 2, lab_->address(2));
  ASSERT_TRUE(announcer.ready());
  announcer.send(announcement("FAKE1", true), lab_->address(2));
  EXPECT_EQ(devicesOnce(1).size(), 1u);
  // On a receiving network the answer comes within milliseconds (see above).
  EXPECT_FALSE(announcer.receiveFrom(lab_->address(1), 1500ms));
}

TEST_F(DiscoveryInHost, AnnouncementsFromOutsideTheSubnetOrPastTenASecondAreDropped) {
  startDiscovery(true);
  // A second address on the announcer's link, in a subnet the discovery is not on.
  const std::string outside = "10.213.9.2";
  std::string command = "ip -n " + lab_->namespaceOf(2) + " addr add " + outside + "/24 dev lab0";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Announcer announcer(*lab_, 2, lab_->address(2));
  ASSERT_TRUE(announcer.ready());

  announcer.send(announcement("OUTSIDE", false), outside);
  for (int i = 0; i < 12; ++i) announcer.send(announcement("FLOOD" + std::to_string(i), false), lab_->address(2));
  // Datagrams are handled in order, so once the tenth is in, the others were seen.
  std::vector<Device> devices = devicesOnce(10);
  std::this_thread::sleep_for(300ms);
  devices = discovery_->devices();
  ASSERT_EQ(devices.size(), 10u);
  for (const Device& device : devices) {
    EXPECT_NE(device.info.fingerprint, "OUTSIDE");
    EXPECT_NE(device.info.fingerprint, "FLOOD10");
    EXPECT_NE(device.info.fingerprint, "FLOOD11");
  }
  // "announce": false is itself an answer: nothing is said back.
  EXPECT_FALSE(announcer.receiveFrom(lab_->address(1), 500ms));
}

TEST_F(DiscoveryInHost, RegisteredDevicesAreReachedThroughTheirNetworkWhileItLasts) {
  startDiscovery(true);
  DeviceInfo peer = own_;
  peer.alias = "Peer";
  peer.fingerprint = "peer-FP_1";
  peer.port = 53318;
  discovery_->onRegistered(peer, lab_->address(2), true);
  DeviceInfo plain = peer;
  plain.fingerprint = "PLAIN";
  plain.protocol = "http";
  discovery_->onRegistered(plain, "10.213.7.9", false);
  DeviceInfo stranger = peer;
  stranger.fingerprint = "STRANGER";
  discovery_->onRegistered(stranger, "10.213.8.5", true);  // on no network of ours
  DeviceInfo mirror = own_;
  mirror.fingerprint = base::asciiLower(own_.fingerprint);
  discovery_->onRegistered(mirror, lab_->address(2), true);  // this device itself

  std::vector<Device> devices = discovery_->devices();
  ASSERT_EQ(devices.size(), 2u);
  std::optional<Device> found = discovery_->find("PEER-fp_1");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->verified);
  std::optional<Target> target = discovery_->targetFor(*found);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host, lab_->address(2));
  EXPECT_EQ(target->port, 53318);
  EXPECT_TRUE(target->https);
  EXPECT_EQ(target->fingerprint, "peer-FP_1");
  EXPECT_EQ(target->localAddress, parseAddress(lab_->address(1)));
  EXPECT_EQ(target->ifIndex, found->ifIndex);
  EXPECT_NE(target->ifIndex, 0);
  std::optional<Device> plainFound = discovery_->find("plain");
  ASSERT_TRUE(plainFound);
  EXPECT_FALSE(discovery_->targetFor(*plainFound)->https);

  // The network goes; the device is still listed but can no longer be reached.
  ASSERT_TRUE(inHost(*lab_, 1, [&] {
    Network other;
    other.index = static_cast<std::int32_t>(::if_nametoindex("lab0"));
    other.addressText = "10.213.9.1";
    other.address = parseAddress(other.addressText);
    other.prefixLength = 24;
    discovery_->setNetworks({other});
  }));
  EXPECT_TRUE(discovery_->find("PEER-fp_1"));
  EXPECT_FALSE(discovery_->targetFor(*found));
}

}  // namespace
}  // namespace localsend
