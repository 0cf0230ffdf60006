// The network lab itself: two hosts reach each other over TCP through the bridge,
// the machine's own namespace cannot reach them, and nothing is left behind.
#include <gtest/gtest.h>

#include <thread>

#include "engine/http/address.h"
#include "engine/http/socket.h"
#include "tests/engine/discovery/lab.h"

namespace localsend {
namespace {

using testing_support::Lab;

// Builds small labs and checks them from inside and from outside. In the first test a short-lived
// thread per host enters that host's namespace and opens its socket there, so the test thread
// stays in the machine's own namespace. A socket keeps the namespace it was created in, which is
// why the listener still works after its thread has ended. Both tests skip when a lab cannot be
// made and finish by looking for namespaces under the lab's name.
TEST(NetnsLab, TwoHostsConnectOverTcpAndAllIsRemovedAfterwards) {
  std::string reason = Lab::skipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  std::string name;
  {
    Lab lab(2);
    ASSERT_TRUE(lab.made());
    name = lab.name();
    EXPECT_EQ(lab.run(1, "ip -4 -o addr show dev lab0 | grep -c 10.213.7.1/24"), "1\n");

    int error = 0;
    Socket listener;
    std::thread serverHost([&] {
      if (lab.enter(2)) listener = listenTcp(parseAddress(lab.address(2)), 0, &error);
    });
    // Joined before listener and error are read: the join makes the thread's writes visible here.
    serverHost.join();
    ASSERT_TRUE(listener.valid()) << error;
    const std::uint16_t port = localPort(listener.handle());

    bool connected = false;
    std::thread clientHost([&] {
      if (!lab.enter(1)) return;
      Socket client = createTcpSocket(&error);
      if (!client.valid()) return;
      // Non-blocking, so a lost connection fails after 5000 ms. A failed connect also makes a
      // socket writable, hence the pendingError check.
      setBlocking(client.handle(), false);
      ConnectStart start = startConnect(client.handle(), parseAddress(lab.address(2)), port, &error);
      connected = start == ConnectStart::connected ||
                  (start == ConnectStart::pending && waitWritable(client.handle(), 5000, &error) == WaitResult::ready &&
                   pendingError(client.handle()) == 0);
    });
    clientHost.join();
    EXPECT_TRUE(connected) << error;
    Socket accepted;
    std::uint32_t peer = 0;
    ASSERT_EQ(acceptConnection(listener.handle(), &accepted, &peer, &error), AcceptResult::accepted);
    EXPECT_EQ(addressText(peer), lab.address(1));

    // The lab's addresses exist only inside the lab.
    EXPECT_NE(std::system("ip -4 -o addr show | grep -q '10\\.213\\.7\\.'"), 0);
  }
  EXPECT_FALSE(Lab::anyLeft(name));
}

TEST(NetnsLab, RunRemovesTheLabEvenWhenTheCommandFails) {
  std::string reason = Lab::skipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  std::string command =
      Lab::script() + " run 2 -- sh -c 'echo $NETNS_LAB > " + ::testing::TempDir() + "lab_name; exit 3' 2>/dev/null";
  int result = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(result), 3);
  FILE* file = std::fopen((::testing::TempDir() + "lab_name").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char name[64] = {};
  ASSERT_NE(std::fgets(name, sizeof name, file), nullptr);
  std::fclose(file);
  std::string labName(name);
  // With nothing but newlines, npos + 1 wraps to 0 and the name becomes empty, which the next line
  // catches.
  labName.erase(labName.find_last_not_of("\n") + 1);
  ASSERT_FALSE(labName.empty());
  EXPECT_FALSE(Lab::anyLeft(labName));
}

}  // namespace
}  // namespace localsend
