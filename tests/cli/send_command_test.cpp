// "ferrolan-cli send" and "ferrolan-cli discover" as whole programs: a send to a
// "ferrolan-cli receive" over loopback in the test's own network namespace, the exit
// code of each ending, and a discover that has no network to search.
#include <filesystem>
#include <fstream>

#include "tests/engine/receive/receiver_harness.h"
#include "tools/scripted_host/scripted_host.h"

namespace receiver_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

const std::string kProgram = FERROLAN_BINARY_DIR "/ferrolan-cli";

class SendCommand : public testing::Test {
 protected:
  void SetUp() override { isolateNetwork(); }

  std::unique_ptr<ScriptedHost> run(const std::string& who, std::vector<std::string> arguments) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"XDG_DATA_HOME=" + (data.path() / who).string(), "FERROLAN_INTERFACES="};
    return std::make_unique<ScriptedHost>(kProgram, options);
  }

  // A receiver program on 127.0.0.1; its port, 0 when it did not come up.
  std::uint16_t startReceiver(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"receive", "--folder", inbox.string(), "--address",
                                          "127.0.0.1/8", "--reserve", "0", "--alias", "Inbox"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    receiver = run("receiver", arguments);
    auto listening = nextEvent(*receiver, "listening");
    return listening ? static_cast<std::uint16_t>(listening->get("port").number) : 0;
  }

  std::optional<rendalo::Json> nextEvent(ScriptedHost& host, const std::string& event) {
    while (auto line = host.readLine()) {
      auto json = rendalo::Json::parse(*line);
      if (json && json->get("event").str() == event) return json;
    }
    return std::nullopt;
  }

  // Runs a send to completion: its exit code and its outcome line.
  std::pair<int, rendalo::Json> send(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "send");
    auto sender = run("sender", arguments);
    auto outcome = nextEvent(*sender, "outcome");
    auto code = sender->waitExit(30s);
    lastError = sender->finalStandardError();
    return {code.value_or(-1), outcome.value_or(rendalo::Json())};
  }

  std::string address(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

  testing_support::TempFolder data;
  fs::path inbox = data.path() / "inbox";
  fs::path outbox = data.path() / "outbox";
  std::unique_ptr<ScriptedHost> receiver;
  std::string lastError;
};

TEST_F(SendCommand, FilesAndATextReachTheReceiveCommandWithExitCodeZero) {
  std::uint16_t port = startReceiver({"--accept"});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox / "sub");
  std::ofstream(outbox / "a.txt") << "alpha";
  std::ofstream(outbox / "sub" / "b.txt") << "beta";

  auto [code, outcome] = send({address(port), outbox.string()});
  EXPECT_EQ(code, 0) << lastError;
  EXPECT_EQ(outcome.get("kind").str(), "sent");
  EXPECT_EQ(outcome.get("device").str(), "Inbox");
  EXPECT_EQ(outcome.get("files").number, 2);
  EXPECT_TRUE(fs::exists(inbox / "outbox" / "sub" / "b.txt"));
  auto received = nextEvent(*receiver, "outcome");
  ASSERT_TRUE(received);
  EXPECT_EQ(received->get("kind").str(), "done");

  auto [textCode, text] = send({address(port), "--text", "a note"});
  EXPECT_EQ(textCode, 0) << lastError;
  EXPECT_EQ(text.get("kind").str(), "textDelivered");
  auto message = nextEvent(*receiver, "text");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->get("text").str(), "a note");
}

TEST_F(SendCommand, DeclinedSendExitsWithTheDeclinedCodeAndSaysWhy) {
  std::uint16_t port = startReceiver({});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox);
  std::ofstream(outbox / "a.txt") << "alpha";
  auto sender = run("sender", {"send", address(port), (outbox / "a.txt").string()});
  ASSERT_TRUE(nextEvent(*receiver, "request"));
  ASSERT_TRUE(receiver->writeLine("n"));
  auto outcome = nextEvent(*sender, "outcome");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->get("kind").str(), "declined");
  EXPECT_EQ(sender->waitExit(), 12);
  EXPECT_NE(sender->finalStandardError().find("Inbox declined"), std::string::npos);
  EXPECT_FALSE(fs::exists(inbox / "a.txt"));
}

TEST_F(SendCommand, PinFromTheCommandLineIsGivenAndAMissingOrWrongOneEndsPinNotGiven) {
  std::uint16_t port = startReceiver({"--accept", "--pin", "2468"});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox);
  std::ofstream(outbox / "a.txt") << "alpha";
  const std::string file = (outbox / "a.txt").string();

  auto [missingCode, missing] = send({address(port), file});
  EXPECT_EQ(missingCode, 15);
  EXPECT_EQ(missing.get("kind").str(), "pinNotGiven");
  auto [wrongCode, wrong] = send({"--pin", "1111", address(port), file});
  EXPECT_EQ(wrongCode, 15);
  EXPECT_NE(lastError.find("wrong"), std::string::npos) << lastError;
  auto [rightCode, right] = send({"--pin", "2468", address(port), file});
  EXPECT_EQ(rightCode, 0) << lastError;
  EXPECT_EQ(right.get("kind").str(), "sent");
}

TEST_F(SendCommand, NobodyListeningEndsUnreachableAndBadUseEndsWithTwo) {
  auto [code, outcome] = send({"127.0.0.1:9", "--text", "hello?"});
  EXPECT_EQ(code, 17);
  EXPECT_EQ(outcome.get("kind").str(), "unreachable");
  EXPECT_NE(lastError.find("could not reach"), std::string::npos) << lastError;

  struct Case {
    std::vector<std::string> arguments;
  };
  for (const Case& c : {Case{{"localhost", "--text", "x"}}, Case{{"127.0.0.1"}},
                        Case{{"127.0.0.1", "--text", "x", "file"}}, Case{{"127.0.0.1:99999", "--text", "x"}},
                        Case{{"--text", "x"}}, Case{{"--colour", "127.0.0.1", "--text", "x"}}}) {
    SCOPED_TRACE(c.arguments.front());
    auto [badCode, none] = send(c.arguments);
    EXPECT_EQ(badCode, 2);
    EXPECT_TRUE(none.isNull()) << "no outcome line for bad use";
  }
}

TEST_F(SendCommand, DiscoverWithoutAUsableNetworkSearchesNothingAndSaysSo) {
  auto discover = run("sender", {"discover", "--seconds", "1"});
  EXPECT_EQ(discover->waitExit(), 1);
  EXPECT_NE(discover->finalStandardError().find("no usable network"), std::string::npos);
  EXPECT_FALSE(discover->readLine(100ms)) << "no device lines";
  EXPECT_EQ(run("sender", {"discover", "--seconds", "zero"})->waitExit(), 2);
}

}  // namespace
}  // namespace receiver_testing
