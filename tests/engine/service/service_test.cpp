// The engine's driver on the loopback of a network of the test's own: what a network
// pass listens on, tells the receiver and the discovery and reports, under each choice
// its callers make, and the interface watch waking its owner.
#include "engine/service/service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "engine/security/device_credentials.h"
#include "engine/send/http_client.h"
#include "tests/support/temp_folder.h"

namespace localsend {
namespace {

using namespace std::chrono_literals;

// One identity for the whole program, in a key store of its own.
const DeviceCredentials& credentials() {
  static testing_support::TempFolder root;
  static const DeviceCredentials made = [] {
    ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    std::string error;
    std::optional<DeviceCredentials> loaded = loadDeviceCredentials(root / "device", &error);
    if (!loaded) throw std::runtime_error("no credentials: " + error);
    return std::move(*loaded);
  }();
  return made;
}

Network loopbackNetwork(bool receiving) {
  Network network;
  network.index = 1;
  network.name = "lo";
  network.addressText = "127.0.0.1";
  network.address = 0x7F000001;
  network.prefixLength = 8;
  network.type = kLoopbackType;
  network.loopback = true;
  network.receiving = receiving;
  return network;
}

// The name the receiver on port gives in its info answer.
std::string answeredAlias(int port) {
  Target target;
  target.host = "127.0.0.1";
  target.port = port;
  target.fingerprint = credentials().identity.fingerprint;
  Response response = request(credentials().client.get(), target,
                              {.method = "GET", .path = "/api/localsend/v2/info", .answerTimeout = 3s});
  if (response.status != 200) return "status " + std::to_string(response.status) + ": " + response.error;
  std::optional<base::Json> body = base::Json::parse(response.body);
  return body ? body->get("alias").str() : "no JSON";
}

// The owner's side: the input it hands each pass and what the passes told it.
struct Owner {
  PassInput input;
  std::vector<PassResult> changes;
  int passes = 0;

  ServiceOptions options() {
    ServiceOptions options;
    options.passInput = [this] { return input; };
    options.listeningChanged = [this](const PassResult& pass) { changes.push_back(pass); };
    options.passDone = [this](const PassResult&) { ++passes; };
    return options;
  }
};

TEST(Service, PassReportsAndAnnouncesOnlyWhenTheListeningMoves) {
  Owner owner;
  owner.input.networks = {loopbackNetwork(true)};
  owner.input.alias = "Desk";
  Service service(credentials(), {}, owner.options());

  const PassResult first = service.networkPass();
  EXPECT_EQ(first.port, kDefaultPort);
  EXPECT_EQ(first.addresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(first.listeningChanged);
  EXPECT_EQ(first.ownInfo.alias, "Desk");
  EXPECT_EQ(first.ownInfo.port, kDefaultPort);
  EXPECT_EQ(first.ownInfo.fingerprint, credentials().identity.fingerprint);
  ASSERT_EQ(owner.changes.size(), 1u);

  // Nothing moved: no report, but the pass still ran.
  EXPECT_FALSE(service.networkPass().listeningChanged);
  EXPECT_EQ(owner.changes.size(), 1u);

  // The network went: listening nowhere is a change too.
  owner.input.networks.clear();
  const PassResult gone = service.networkPass();
  EXPECT_EQ(gone.port, 0);
  EXPECT_TRUE(gone.addresses.empty());
  ASSERT_EQ(owner.changes.size(), 2u);
  EXPECT_EQ(owner.changes[1].port, 0);
  EXPECT_EQ(owner.passes, 3);
}

TEST(Service, WhereItListensAndWhatTheDiscoveryGetsAreTheCallersChoice) {
  using Options = ServiceOptions;
  struct Case {
    std::string name;
    Options::ListenOn listenOn;
    Options::DiscoveryNetworks discoveryNetworks;
    bool receiving;
    bool listens;
    std::size_t discoveryNetworkCount;
  };
  const std::vector<Case> cases = {
      {"plug-in, not receiving here", Options::ListenOn::receivingNetworks, Options::DiscoveryNetworks::all, false,
       false, 1},
      {"plug-in, receiving here", Options::ListenOn::receivingNetworks, Options::DiscoveryNetworks::all, true, true, 1},
      // A loopback network named by hand is listened on but never carries discovery.
      {"receive command", Options::ListenOn::receivingNetworks, Options::DiscoveryNetworks::usableOnly, true, true, 0},
      {"search", Options::ListenOn::everyNetwork, Options::DiscoveryNetworks::all, false, true, 1},
  };
  for (const Case& c : cases) {
    Owner owner;
    owner.input.networks = {loopbackNetwork(c.receiving)};
    ServiceOptions options = owner.options();
    options.listenOn = c.listenOn;
    options.discoveryNetworks = c.discoveryNetworks;
    Service service(credentials(), {}, options);
    const PassResult pass = service.networkPass();
    EXPECT_EQ(pass.port != 0, c.listens) << c.name;
    EXPECT_EQ(pass.discoveryNetworks.size(), c.discoveryNetworkCount) << c.name;
    EXPECT_EQ(pass.networks.size(), 1u) << c.name;
  }
}

TEST(Service, ReceiverLearnsNewSettingsEveryPassOrOnlyWithTheListening) {
  struct Case {
    ServiceOptions::Configure configure;
    bool beforeListening;
    std::string aliasAfterSecondPass;
  };
  const std::vector<Case> cases = {
      {ServiceOptions::Configure::everyPass, false, "Second"},
      {ServiceOptions::Configure::onListeningChange, false, "First"},
      {ServiceOptions::Configure::onListeningChange, true, "First"},
  };
  for (const Case& c : cases) {
    Owner owner;
    owner.input.networks = {loopbackNetwork(true)};
    owner.input.alias = "First";
    ServiceOptions options = owner.options();
    options.configure = c.configure;
    options.configureBeforeListening = c.beforeListening;
    Service service(credentials(), {}, options);
    const int port = service.networkPass().port;
    ASSERT_NE(port, 0);
    EXPECT_EQ(answeredAlias(port), "First");
    owner.input.alias = "Second";
    service.networkPass();
    EXPECT_EQ(answeredAlias(port), c.aliasAfterSecondPass) << static_cast<int>(c.configure);
  }
}

TEST(Service, PortGoesBackToThePreferredOneOnlyWhileNothingIsSent) {
  // Another program holds the preferred port at first.
  const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(blocker, 0);
  const int reuse = 1;  // earlier tests' connections may linger in TIME_WAIT
  ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kDefaultPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ASSERT_EQ(::listen(blocker, 1), 0);

  Owner owner;
  owner.input.networks = {loopbackNetwork(true)};
  Service service(credentials(), {}, owner.options());
  EXPECT_EQ(service.networkPass().port, kDefaultPort + 1);
  ::close(blocker);

  owner.input.sending = true;
  EXPECT_EQ(service.networkPass().port, kDefaultPort + 1);
  owner.input.sending = false;
  const PassResult back = service.networkPass();
  EXPECT_EQ(back.port, kDefaultPort);
  EXPECT_TRUE(back.listeningChanged);
  EXPECT_EQ(back.ownInfo.port, kDefaultPort);
}

TEST(Service, ItsOwnRoundsTickTheReceiver) {
  // A connection that sends nothing is ended by a tick once its first request is late.
  Owner owner;
  owner.input.networks = {loopbackNetwork(true)};
  ServiceOptions options = owner.options();
  options.receiverTimings.firstRequest = 100 * kMillisecond;
  options.rounds.passInterval = kNever;
  Service service(credentials(), {}, options);
  const int port = service.networkPass().port;
  ASSERT_NE(port, 0);
  service.scheduleRounds(0, kNever);
  service.startRounds();

  const int idle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(idle, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  timeval guard{10, 0};  // against a hang, not a measurement
  ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  char byte = 0;
  const ssize_t got = ::recv(idle, &byte, 1, 0);
  const int error = errno;
  ::close(idle);
  EXPECT_TRUE(got == 0 || (got < 0 && error != EAGAIN && error != EWOULDBLOCK))
      << "the idle connection was still open after 10 s";
  service.stopRounds();
}

// Runs body on a thread moved into a network namespace of its own with loopback up
// (the threads it starts and the programs it runs are in there too); false when the
// system refuses one.
bool inOwnNamespace(const std::function<void()>& body) {
  bool entered = false;
  std::thread inside([&] {
    if (::unshare(CLONE_NEWNET) != 0) return;
    entered = std::system("ip link set lo up") == 0;
    if (entered) body();
  });
  inside.join();
  return entered;
}

TEST(Service, InterfaceWatchWakesTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "a network namespace of the test's own needs root";
  std::atomic<int> wakes{0};
  bool watched = false;
  bool woken = false;
  const bool ran = inOwnNamespace([&] {
    ServiceOptions options;
    options.interfacesChanged = [&] { ++wakes; };
    Service service(credentials(), {}, options);
    std::string error;
    watched = service.watchInterfaces(&error);
    if (!watched) return;
    if (std::system("ip addr add 10.77.0.1/24 dev lo") != 0) return;
    const auto guard = std::chrono::steady_clock::now() + 10s;
    while (wakes == 0 && std::chrono::steady_clock::now() < guard) std::this_thread::sleep_for(10ms);
    woken = wakes > 0;
    service.stopWatching();
  });
  if (!ran) GTEST_SKIP() << "no network namespace could be made here";
  ASSERT_TRUE(watched);
  EXPECT_TRUE(woken);
}

}  // namespace
}  // namespace localsend
