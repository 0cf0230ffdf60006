// "ferrolan-cli receive" as a whole program while hostile senders in the test's own
// network namespace work against it: bodies stalled after their head, a text flood
// from many addresses, and a prepare-upload body far over its limit sent in one go. A
// real "ferrolan-cli send" from beside them still gets through. A flood of hellos
// from many addresses is told in a bounded number of lines.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/engine/receive/receiver_harness.h"
#include "tools/scripted_host/scripted_host.h"

namespace receiver_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

const std::string kCliProgram = FERROLAN_BINARY_DIR "/ferrolan-cli";

class ReceiveUnderAttack : public testing::Test {
 protected:
  void SetUp() override {
    isolateNetwork();
    devices();
  }

  std::unique_ptr<ScriptedHost> run(const std::string& who, std::vector<std::string> arguments) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"XDG_DATA_HOME=" + (data.path() / who).string(), "FERROLAN_INTERFACES="};
    return std::make_unique<ScriptedHost>(kCliProgram, options);
  }

  std::optional<base::Json> nextEvent(ScriptedHost& host, const std::string& event) {
    while (auto line = host.readLine()) {
      auto json = base::Json::parse(*line);
      if (json && json->get("event").str() == event) return json;
    }
    return std::nullopt;
  }

  // The receiver on 127.0.0.1, taking every request; its port, 0 when it did not come up.
  std::uint16_t startReceiver() {
    receiver = run("receiver", {"receive", "--folder", inbox.string(), "--address", "127.0.0.1/8", "--reserve", "0",
                                "--alias", "Inbox", "--accept"});
    auto listening = nextEvent(*receiver, "listening");
    return listening ? static_cast<std::uint16_t>(listening->get("port").number) : 0;
  }

  testing_support::TempFolder data;
  fs::path inbox = data.path() / "inbox";
  std::unique_ptr<ScriptedHost> receiver;
};

TEST_F(ReceiveUnderAttack, StalledBodiesAndFloodsKeepNoRealSenderOut) {
  std::uint16_t port = startReceiver();
  ASSERT_NE(port, 0) << receiver->standardError();

  // Two senders stall their prepare-upload bodies after the head, renewed every 2 s
  // so that their body deadline never cuts them off.
  std::atomic<bool> stop{false};
  std::atomic<int> stalls{0};
  std::thread stalling([&] {
    while (!stop) {
      Client first(port, 0x7F000002);
      Client second(port, 0x7F000003);
      for (Client* stalled : {&first, &second}) {
        if (stalled->sendHead("POST", kApi + "prepare-upload", 1000) && stalled->send("{\"info\":")) ++stalls;
      }
      for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  while (stalls < 2) std::this_thread::sleep_for(10ms);
  // Meanwhile a real send goes through.
  fs::create_directories(data.path() / "outbox");
  std::ofstream(data.path() / "outbox" / "real.txt") << "the real file";
  auto sender =
      run("sender", {"send", "127.0.0.1:" + std::to_string(port), (data.path() / "outbox" / "real.txt").string()});
  auto outcome = nextEvent(*sender, "outcome");
  EXPECT_EQ(sender->waitExit(30s), 0) << sender->finalStandardError();
  stop = true;
  stalling.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->get("kind").str(), "sent");
  EXPECT_EQ(testing_support::TempFolder::read(inbox / "real.txt"), "the real file");

  // 30 texts from 30 addresses: 20 get in, the rest hear 429.
  int refused = 0;
  for (std::uint32_t i = 0; i < 30; ++i) {
    Client flood(port, 0x7F000100 + i);
    Response response = flood.request("POST", kApi + "prepare-upload", textBody("flood " + std::to_string(i)));
    refused += response.status == 429 && response.message() == "Too many messages";
  }
  EXPECT_EQ(refused, 10);
  // A body of 6 MiB sent whole before any answer is read gets its 413, then a clean end.
  {
    Client large(port, 0x7F000004);
    ASSERT_TRUE(large.sendHead("POST", kApi + "prepare-upload", 6 << 20));
    ASSERT_TRUE(large.send(std::string(6 << 20, ' ')));
    Response response = large.readResponse();
    EXPECT_EQ(response.status, 413);
    EXPECT_EQ(response.message(), "Too many files");
    EXPECT_TRUE(large.endedByPeer());
  }
}

// Each address may say hello 20 times a second; many addresses must not make as many
// lines in a service's journal.
TEST_F(ReceiveUnderAttack, AFloodOfHellosIsToldInBoundedLines) {
  std::uint16_t port = startReceiver();
  ASSERT_NE(port, 0) << receiver->standardError();
  constexpr int kHellos = 75;
  int answered = 0;
  for (std::uint32_t i = 0; i < kHellos; ++i) {
    localsend::DeviceInfo info = senderInfo();
    info.alias = "Hello " + std::to_string(i);
    Client hello(port, 0x7F000100 + i % 5);
    answered += hello.request("POST", kApi + "register", localsend::deviceInfoJson(info, true).dump()).status == 200;
  }
  EXPECT_EQ(answered, kHellos);
  ::kill(receiver->pid(), SIGINT);
  int told = 0;
  while (auto line = receiver->readLine()) told += line->find("\"event\":\"registered\"") != std::string::npos;
  EXPECT_EQ(receiver->waitExit(), 0);
  EXPECT_EQ(told, 60);
  const std::string error = receiver->finalStandardError();
  EXPECT_NE(error.find("left out 15 \"registered\" events within a minute"), std::string::npos) << error;
}

}  // namespace
}  // namespace receiver_testing
