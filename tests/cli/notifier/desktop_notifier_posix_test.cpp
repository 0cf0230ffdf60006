// The desktop notifier against a private session bus and a fake notification server:
// what reaches the server, from the receiver's several threads at once, how the bus is
// found, and that neither a bus without the service nor a server that never answers
// holds the caller or the stop.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "base/text.h"
#include "cli/desktop_notifier.h"
#include "tests/cli/notifier/notification_bus.h"

namespace notify_testing {
namespace {

using namespace std::chrono_literals;

localsend::TextMessage textFrom(const std::string& alias, const std::string& text) {
  localsend::TextMessage message;
  message.sender.alias = alias;
  message.text = text;
  return message;
}

class DesktopNotifierTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = PrivateBus::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    bus = std::make_unique<PrivateBus>();
    ASSERT_FALSE(bus->address().empty()) << bus->standardError();
    // The notifier reads these when it is made; English, and this folder as the home.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("HOME", home.path().c_str(), 1);
  }

  testing_support::TempFolder home;
  std::unique_ptr<PrivateBus> bus;
};

TEST_F(DesktopNotifierTest, TextsFromManyThreadsAndAFileSetReachTheServerWithoutActions) {
  FakeNotificationServer server(bus->address());
  ASSERT_TRUE(server.ownsName());
  ferrolan_cli::DesktopNotifier notifier;
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&notifier, i] { notifier.text(textFrom("Peer " + std::to_string(i), "<b>hi</b> & bye")); });
  }
  for (std::thread& sender : senders) sender.join();
  localsend::ReceiveOutcome outcome;
  outcome.sender.alias = "Peer 9";
  outcome.files = {base::toWide((home.path() / "Downloads" / "a.txt").string()),
                   base::toWide((home.path() / "Downloads" / "b.txt").string())};
  outcome.bytes = 9;
  outcome.folder = base::toWide((home.path() / "Downloads").string());
  notifier.outcome(outcome);
  // A request declined here brought nothing in: no notice.
  outcome.kind = localsend::ReceiveOutcome::Kind::declinedHere;
  notifier.outcome(outcome);

  std::vector<NotifyCall> calls = server.calls(5);
  ASSERT_EQ(calls.size(), 5u);
  std::vector<std::string> textSummaries;
  for (const NotifyCall& call : calls) {
    EXPECT_EQ(call.appName, "ferrolan-cli");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.icon, "document-send");
    EXPECT_TRUE(call.actions.empty());
    EXPECT_EQ(call.hints, 0u);
    EXPECT_EQ(call.expireTimeout, -1);
    if (call.summary.starts_with("Text from ")) {
      textSummaries.push_back(call.summary);
      EXPECT_EQ(call.body, "&lt;b&gt;hi&lt;/b&gt; &amp; bye");
    }
  }
  std::sort(textSummaries.begin(), textSummaries.end());
  EXPECT_EQ(textSummaries,
            (std::vector<std::string>{"Text from Peer 0", "Text from Peer 1", "Text from Peer 2", "Text from Peer 3"}));
  // Queued after the texts from this thread, so it came last.
  EXPECT_EQ(calls.back().summary, "Received 2 files from Peer 9");
  EXPECT_EQ(calls.back().body, "9 B, saved in ~/Downloads");
  // The declined request's outcome never comes.
  EXPECT_EQ(server.calls(6, 300ms).size(), 5u);
}

// Without DBUS_SESSION_BUS_ADDRESS the user's bus is the socket "bus" in XDG_RUNTIME_DIR.
TEST_F(DesktopNotifierTest, FindsTheUserBusInTheRuntimeFolder) {
  FakeNotificationServer server(bus->address());
  ASSERT_TRUE(server.ownsName());
  const std::string prefix = "unix:path=";
  ASSERT_TRUE(bus->address().starts_with(prefix)) << bus->address();
  const std::filesystem::path socket = bus->address().substr(prefix.size(), bus->address().find(',') - prefix.size());
  ASSERT_EQ(socket.filename(), "bus");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", socket.parent_path().c_str(), 1);
  {
    ferrolan_cli::DesktopNotifier notifier;
    notifier.text(textFrom("Alice", "found"));
    ASSERT_EQ(server.calls(1).size(), 1u);
  }
  EXPECT_EQ(server.calls(1)[0].summary, "Text from Alice");

  // A runtime folder without the socket is no bus: nothing is sent anywhere.
  ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
  {
    ferrolan_cli::DesktopNotifier notifier;
    notifier.text(textFrom("Alice", "lost"));
  }
  EXPECT_EQ(server.calls(2, 300ms).size(), 1u);
}

// Nobody owns the service's name: the notifier asks, and then calls nobody, so the bus
// never goes looking for a service to start on a peer's behalf.
TEST_F(DesktopNotifierTest, WithNobodyOwningTheNameNoNotificationIsSent) {
  BusWatch watch(bus->address());
  ASSERT_TRUE(watch.watching());
  {
    ferrolan_cli::DesktopNotifier notifier;
    notifier.text(textFrom("Alice", "hello"));
    ASSERT_FALSE(watch.until("NameHasOwner", "org.freedesktop.Notifications").empty());
  }
  // Each call the notifier made has had its answer by now, so the bus took it in before this mark.
  ASSERT_TRUE(askNameHasOwner(bus->address(), "org.example.Mark"));
  const std::vector<BusWatch::Seen> seen = watch.until("NameHasOwner", "org.example.Mark");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().firstText, "org.example.Mark");
  for (const BusWatch::Seen& call : seen) EXPECT_NE(call.member, "Notify");
}

// The guards below are far under libdbus's own 25-second wait for an answer, which a
// notifier without bounds would sit out on every call.
TEST_F(DesktopNotifierTest, NeitherABusWithoutTheServiceNorAHungServerHoldsTheCallerOrTheStop) {
  for (bool serverHangs : {false, true}) {
    SCOPED_TRACE(serverHangs ? "a server that never answers" : "no server on the bus");
    std::unique_ptr<FakeNotificationServer> server;
    if (serverHangs) server = std::make_unique<FakeNotificationServer>(bus->address(), false);
    const auto started = std::chrono::steady_clock::now();
    {
      ferrolan_cli::DesktopNotifier notifier;
      for (int i = 0; i < 3; ++i) notifier.text(textFrom("Alice", "hello"));
      EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the calls waited for the bus";
      if (server) {
        EXPECT_GE(server->calls(1).size(), 1u);
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << "the stop waited for the bus";
  }
}

}  // namespace
}  // namespace notify_testing
