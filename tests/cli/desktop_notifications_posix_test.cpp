// "ferrolan-cli receive" as a whole program with a private session bus in the test's
// own network namespace: a real "ferrolan-cli send" of a text and a file from a sender
// whose name and text try markup and escape sequences, the notifications the fake
// server gets, and a receiver that goes on exactly as before without a bus or without
// the service on it.
#include <signal.h>

#include "tests/cli/cli_lab.h"
#include "tests/cli/notifier/notification_bus.h"
#include "tests/engine/receive/receiver_harness.h"

namespace notify_testing {
namespace {

using cli_testing::kCli;
using cli_testing::nextEvent;
using receiver_testing::isolateNetwork;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

class DesktopNotifications : public testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = PrivateBus::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    isolateNetwork();
  }

  std::unique_ptr<ScriptedHost> run(const std::string& who, std::vector<std::string> arguments,
                                    std::vector<std::string> environment = {}) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"XDG_DATA_HOME=" + (data.path() / who).string(), "FERROLAN_INTERFACES="};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return std::make_unique<ScriptedHost>(kCli, options);
  }

  // The receiver on 127.0.0.1 with this bus address (empty: none) in English, the test's
  // folder as its home; its port, 0 when it did not come up.
  std::uint16_t startReceiver(const std::string& busAddress, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"receive",   "--folder", inbox.string(), "--address", "127.0.0.1/8",
                                          "--reserve", "0",        "--alias",      "Inbox",     "--accept"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    receiver = run("receiver", std::move(arguments),
                   {"DBUS_SESSION_BUS_ADDRESS=" + busAddress, "XDG_RUNTIME_DIR=" + data.path().string(),
                    "HOME=" + data.path().string(), "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES="});
    auto listening = nextEvent(*receiver, "listening");
    return listening ? static_cast<std::uint16_t>(listening->get("port").number) : 0;
  }

  // A send from the device named alias that went through.
  void send(std::uint16_t port, const std::string& alias, std::vector<std::string> what) {
    std::vector<std::string> arguments = {"send", "--alias", alias, "127.0.0.1:" + std::to_string(port)};
    arguments.insert(arguments.end(), what.begin(), what.end());
    auto sender = run("sender", arguments);
    EXPECT_EQ(sender->waitExit(std::chrono::seconds(30)), 0) << sender->finalStandardError();
  }

  void stopReceiver() {
    ::kill(receiver->pid(), SIGTERM);
    EXPECT_TRUE(nextEvent(*receiver, "stopped"));
    EXPECT_EQ(receiver->waitExit(), 0);
  }

  testing_support::TempFolder data;
  std::filesystem::path inbox = data.path() / "inbox";
  std::unique_ptr<ScriptedHost> receiver;
};

TEST_F(DesktopNotifications, ATextAndAFileFromAHostileNameArriveEscapedWithoutActions) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << bus.standardError();
  FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.ownsName());
  std::uint16_t port = startReceiver(bus.address());
  ASSERT_NE(port, 0) << receiver->standardError();

  const std::string alias = "<a href=\"file:///etc\">Eve</a> & co";
  send(port, alias, {"--text", "<b>hi</b> & \x1b[31mred\nsecond line"});
  send(port, alias, {data.write("outbox/report.txt", "the report").string()});

  std::vector<NotifyCall> calls = server.calls(2);
  ASSERT_EQ(calls.size(), 2u);
  const std::string shownAlias = "‹a href=\"file:///etc\"›Eve‹/a› ＆ co";
  EXPECT_EQ(calls[0].summary, "Text from " + shownAlias);
  EXPECT_EQ(calls[0].body, "&lt;b&gt;hi&lt;/b&gt; &amp; [31mred\nsecond line");
  EXPECT_EQ(calls[1].summary, "Received 1 file from " + shownAlias);
  EXPECT_EQ(calls[1].body, "10 B, saved in ~/inbox");
  for (const NotifyCall& call : calls) {
    EXPECT_EQ(call.appName, "ferrolan-cli");
    EXPECT_TRUE(call.actions.empty());
  }
  EXPECT_EQ(testing_support::TempFolder::read(inbox / "report.txt"), "the report");
  stopReceiver();
}

// No bus at all, or a bus where no notification service runs: a text and a file still
// come in as before, and the receiver prints nothing about notifications.
TEST_F(DesktopNotifications, WithoutABusOrTheServiceTheReceiverGoesOnAsBefore) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << bus.standardError();
  for (const std::string& address : {std::string(), bus.address()}) {
    SCOPED_TRACE(address.empty() ? "no bus" : "a bus without the service");
    std::uint16_t port = startReceiver(address);
    ASSERT_NE(port, 0) << receiver->standardError();
    send(port, "Alice", {"--text", "hello"});
    auto text = nextEvent(*receiver, "text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->get("text").str(), "hello");
    send(port, "Alice", {data.write("outbox/note.txt", "a note").string()});
    auto outcome = nextEvent(*receiver, "outcome");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->get("kind").str(), "done");
    stopReceiver();
    EXPECT_EQ(receiver->finalStandardError(), "");
  }
}

// With --verbose a bus that cannot be reached is said once, however many notices
// there would have been; a bus that is there but has no service on it is not.
TEST_F(DesktopNotifications, VerboseSaysOnceThatNoSessionBusCouldBeReached) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << bus.standardError();
  const std::string kNoBus = "no session bus: no desktop notifications";
  struct Case {
    std::string what;
    std::string address;
    std::size_t said;
  };
  const Case cases[] = {
      {"no bus", "", 1},
      {"a bus address where nothing listens", "unix:path=" + (data.path() / "no-bus").string(), 1},
      {"a bus without the service", bus.address(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t port = startReceiver(c.address, {"--verbose"});
    ASSERT_NE(port, 0) << receiver->standardError();
    // Two notices: a text and a file (a second text so soon would be turned away).
    send(port, "Alice", {"--text", "hello"});
    ASSERT_TRUE(nextEvent(*receiver, "text"));
    send(port, "Alice", {data.write("outbox/note.txt", "a note").string()});
    auto outcome = nextEvent(*receiver, "outcome");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->get("kind").str(), "done");
    stopReceiver();
    const std::string error = receiver->finalStandardError();
    std::size_t said = 0;
    for (std::size_t at = error.find(kNoBus); at != std::string::npos; at = error.find(kNoBus, at + 1)) ++said;
    EXPECT_EQ(said, c.said) << error;
  }
}

}  // namespace
}  // namespace notify_testing
