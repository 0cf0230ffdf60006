// "ferrolan-cli receive" as a whole program: started with pipes in the test's own
// network namespace, driven by a sender of our own parts, read through its JSON lines.
#include <signal.h>

#include <future>

#include "tests/engine/receive/receiver_harness.h"
#include "tools/scripted_host/scripted_host.h"

namespace receiver_testing {
namespace {

const std::string kProgram = FERROLAN_BINARY_DIR "/ferrolan-cli";

class ReceiveCommand : public testing::Test {
 protected:
  void SetUp() override {
    isolateNetwork();
    devices();
  }

  std::unique_ptr<testing_support::ScriptedHost> start(std::vector<std::string> extra) {
    testing_support::ProgramOptions options;
    options.arguments = {"receive", "--folder", (data.path() / "inbox").string(), "--address",
                         "127.0.0.1/8", "--reserve", "0"};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    options.environment = {"XDG_DATA_HOME=" + (data.path() / "share").string(), "FERROLAN_INTERFACES="};
    return std::make_unique<testing_support::ScriptedHost>(kProgram, options);
  }

  // The next line whose "event" is the one asked for; other events are skipped.
  std::optional<rendalo::Json> nextEvent(testing_support::ScriptedHost& host, const std::string& event) {
    while (auto line = host.readLine()) {
      auto json = rendalo::Json::parse(*line);
      if (!json) {
        ADD_FAILURE() << "not a JSON line: " << *line;
        return std::nullopt;
      }
      if (json->get("event").str() == event) return json;
    }
    return std::nullopt;
  }

  std::uint16_t listeningPort(testing_support::ScriptedHost& host) {
    auto listening = nextEvent(host, "listening");
    if (!listening) return 0;
    EXPECT_EQ(listening->get("addresses").items().size(), 1u);
    return static_cast<std::uint16_t>(listening->get("port").number);
  }

  testing_support::TempFolder data;
};

TEST_F(ReceiveCommand, AcceptsASessionPrintsItsEventsAndStopsOnSigterm) {
  auto host = start({"--accept", "--alias", "Bench"});
  ASSERT_TRUE(host->started()) << host->startError();
  std::uint16_t port = listeningPort(*host);
  ASSERT_NE(port, 0) << host->standardError();

  std::vector<FileSpec> files = {{"a", "a.txt", "alpha"}, {"b", "sub/b.txt", "beta"}};
  Client client(port);
  Response info = client.request("GET", kApi + "info");
  EXPECT_EQ(rendalo::Json::parse(info.body)->get("alias").str(), "Bench");
  Response prepared = client.request("POST", kApi + "prepare-upload", prepareBody(files));
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  rendalo::Json accepted = rendalo::Json::parse(prepared.body).value();
  for (const FileSpec& file : files) {
    std::string target = kApi + "upload?sessionId=" + accepted.get("sessionId").str() +
                         "&fileId=" + file.id + "&token=" + accepted.get("files").get(file.id).str();
    EXPECT_EQ(client.request("POST", target, file.content).status, 200);
  }

  auto request = nextEvent(*host, "request");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->get("sender").get("alias").str(), "Tester");
  EXPECT_TRUE(request->get("verified").boolean);
  EXPECT_EQ(request->get("totalSize").number, 9);
  EXPECT_EQ(request->get("files").items().size(), 2u);
  auto outcome = nextEvent(*host, "outcome");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->get("kind").str(), "done");
  EXPECT_EQ(outcome->get("bytes").number, 9);
  EXPECT_EQ(outcome->get("missing").number, 0);
  EXPECT_EQ(outcome->get("files").items().size(), 2u);
  EXPECT_EQ(testing_support::TempFolder::read(data.path() / "inbox" / "sub" / "b.txt"), "beta");

  EXPECT_EQ(client.request("POST", kApi + "prepare-upload", textBody("hello")).status, 204);
  auto text = nextEvent(*host, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get("text").str(), "hello");

  ::kill(host->pid(), SIGTERM);
  EXPECT_TRUE(nextEvent(*host, "stopped"));
  EXPECT_EQ(host->waitExit(), 0);
}

TEST_F(ReceiveCommand, AsksOnTheTerminalAndStopsOnSigint) {
  auto host = start({"--pin", "1234"});
  ASSERT_TRUE(host->started()) << host->startError();
  std::uint16_t port = listeningPort(*host);
  ASSERT_NE(port, 0) << host->standardError();

  auto answered = std::async(std::launch::async, [&] {
    Client client(port);
    return client.request("POST", kApi + "prepare-upload?pin=1234", prepareBody({{"a", "a.txt", "a"}}));
  });
  ASSERT_TRUE(nextEvent(*host, "request"));
  EXPECT_TRUE(host->waitForStandardError("accept 1 file(s) from Tester? [y/n]"));
  ASSERT_TRUE(host->writeLine("n"));
  Response response = answered.get();
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.message(), "Rejected");
  auto outcome = nextEvent(*host, "outcome");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->get("kind").str(), "declinedHere");

  // The identity is kept in the data folder across runs.
  EXPECT_TRUE(std::filesystem::exists(data.path() / "share" / "ferrolan-cli" / "identity.der"));
  ::kill(host->pid(), SIGINT);
  EXPECT_EQ(host->waitExit(), 0);
}

TEST_F(ReceiveCommand, RefusesBadUseWithAReason) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string reason;
  };
  std::vector<Case> cases = {
      {{"receive", "--colour"}, 2, "unknown option \"--colour\""},
      {{"receive", "--port", "70000"}, 2, "--port needs a port number"},
      {{"receive", "--address", "host/24"}, 2, "--address needs A.B.C.D/PREFIX"},
      {{"receive", "--folder", (data.path() / "x").string()}, 1, "no usable network"},
      {{"transmit"}, 2, "unknown command \"transmit\""},
  };
  for (const Case& c : cases) {
    testing_support::ProgramOptions options;
    options.arguments = c.arguments;
    options.environment = {"XDG_DATA_HOME=" + (data.path() / "share").string(), "FERROLAN_INTERFACES="};
    testing_support::ScriptedHost host(kProgram, options);
    EXPECT_EQ(host.waitExit(), c.exitCode) << c.arguments.back();
    EXPECT_NE(host.finalStandardError().find(c.reason), std::string::npos) << host.standardError();
  }
  testing_support::ProgramOptions help;
  help.arguments = {"receive", "--help"};
  testing_support::ScriptedHost host(kProgram, help);
  std::string text;
  while (auto line = host.readLine()) text += *line + "\n";
  EXPECT_EQ(host.waitExit(), 0);
  EXPECT_NE(text.find("{\"event\":\"outcome\",\"kind\":K"), std::string::npos);
}

}  // namespace
}  // namespace receiver_testing
