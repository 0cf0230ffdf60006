// "ferrolan-cli receive" as a whole program: started with pipes (JSON lines) or on a
// terminal (readable lines, through script(1)) in the test's own network namespace,
// driven by a sender of our own parts.
#include <signal.h>

#include <future>

#include "tests/engine/receive/receiver_harness.h"
#include "tools/scripted_host/scripted_host.h"

namespace receiver_testing {
namespace {

const std::string kReceiverProgram = FERROLAN_BINARY_DIR "/ferrolan-cli";
const std::string kScript = "/usr/bin/script";

class ReceiveCommand : public testing::Test {
 protected:
  void SetUp() override {
    isolateNetwork();
    devices();
  }

  std::vector<std::string> receiveArguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {
        "receive", "--folder", (data.path() / "inbox").string(), "--address", "127.0.0.1/8", "--reserve", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  std::vector<std::string> environment() {
    return {"XDG_DATA_HOME=" + (data.path() / "share").string(), "XDG_CACHE_HOME=" + (data.path() / "cache").string(),
            "FERROLAN_INTERFACES="};
  }

  std::unique_ptr<testing_support::ScriptedHost> start(std::vector<std::string> extra) {
    testing_support::ProgramOptions options;
    options.arguments = receiveArguments(std::move(extra));
    options.environment = environment();
    return std::make_unique<testing_support::ScriptedHost>(kReceiverProgram, options);
  }

  // The receiver on a terminal of its own: script(1) gives it one and passes what the
  // test writes on to it; what the terminal shows comes back as script's output.
  std::unique_ptr<testing_support::ScriptedHost> startOnTerminal(std::vector<std::string> extra) {
    // exec: the shell script(1) starts must not stay between the terminal and the
    // receiver, or Ctrl+C ends the shell (exit 130) instead of reaching the receiver alone.
    std::string command = "exec " + kReceiverProgram;
    for (const std::string& argument : receiveArguments(std::move(extra))) command += " '" + argument + "'";
    testing_support::ProgramOptions options;
    options.arguments = {"-qfec", command, "/dev/null"};
    options.environment = environment();
    return std::make_unique<testing_support::ScriptedHost>(kScript, options);
  }

  // The next line whose "event" is the one asked for; other events are skipped.
  std::optional<base::Json> nextEvent(testing_support::ScriptedHost& host, const std::string& event) {
    while (auto line = host.readLine()) {
      auto json = base::Json::parse(*line);
      if (!json) {
        ADD_FAILURE() << "not a JSON line: " << *line;
        return std::nullopt;
      }
      if (json->get("event").str() == event) return json;
    }
    return std::nullopt;
  }

  // The next line that holds text; everything read on the way is kept in shown.
  std::optional<std::string> lineWith(testing_support::ScriptedHost& host, const std::string& text) {
    while (auto line = host.readLine()) {
      shown += *line + "\n";
      if (line->find(text) != std::string::npos) return line;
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
  std::string shown;
};

TEST_F(ReceiveCommand, AcceptsASessionPrintsItsEventsAndStopsOnSigterm) {
  auto host = start({"--accept", "--alias", "Bench"});
  ASSERT_TRUE(host->started()) << host->startError();
  std::uint16_t port = listeningPort(*host);
  ASSERT_NE(port, 0) << host->standardError();

  std::vector<FileSpec> files = {{"a", "a.txt", "alpha"}, {"b", "sub/b.txt", "beta"}};
  Client client(port);
  Response info = client.request("GET", kApi + "info");
  EXPECT_EQ(base::Json::parse(info.body)->get("alias").str(), "Bench");
  Response prepared = client.request("POST", kApi + "prepare-upload", prepareBody(files));
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  base::Json accepted = base::Json::parse(prepared.body).value();
  for (const FileSpec& file : files) {
    std::string target = kApi + "upload?sessionId=" + accepted.get("sessionId").str() + "&fileId=" + file.id +
                         "&token=" + accepted.get("files").get(file.id).str();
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
  EXPECT_EQ(host->waitExit(), 0) << host->standardError();
  // The sender's name is kept for the shell completions of send.
  EXPECT_EQ(testing_support::TempFolder::read(data.path() / "cache" / "ferrolan" / "device-names"), "Tester\n");
}

// Nobody can type an answer into a pipe: the sender hears no at once rather than
// waiting two minutes for a prompt nobody sees.
TEST_F(ReceiveCommand, DeclinesAtOnceWithoutATerminalAndSaysWhy) {
  auto host = start({"--pin", "1234"});
  ASSERT_TRUE(host->started()) << host->startError();
  std::uint16_t port = listeningPort(*host);
  ASSERT_NE(port, 0) << host->standardError();

  auto answered = std::async(std::launch::async, [&] {
    Client client(port);
    return client.request("POST", kApi + "prepare-upload?pin=1234", prepareBody({{"a", "a.txt", "a"}}));
  });
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the sender was kept waiting";
  Response response = answered.get();
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.message(), "Rejected");
  ASSERT_TRUE(nextEvent(*host, "request"));
  auto outcome = nextEvent(*host, "outcome");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->get("kind").str(), "declinedHere");
  EXPECT_TRUE(host->waitForStandardError(
      "declined 1 file from Tester: there is no terminal to ask on (start with --accept to take every request)"));

  // The identity and the default name are kept in the data folder across runs.
  const std::filesystem::path kept = data.path() / "share" / "ferrolan-cli";
  EXPECT_TRUE(std::filesystem::exists(kept / "identity.der"));
  const std::string alias = base::trimSpace(testing_support::TempFolder::read(kept / "alias"));
  EXPECT_EQ(alias.find(' '), alias.rfind(' ')) << "an adjective and a fruit: " << alias;
  Client client(port);
  EXPECT_EQ(base::Json::parse(client.request("GET", kApi + "info").body)->get("alias").str(), alias);
  ::kill(host->pid(), SIGINT);
  EXPECT_EQ(host->waitExit(), 0) << host->standardError();
}

TEST_F(ReceiveCommand, APinFromAFileIsAsked) {
  const std::filesystem::path pin = data.write("pin", " 4711 \n");
  std::filesystem::permissions(pin, std::filesystem::perms(0600));
  auto host = start({"--accept", "--json", "--pin-file", pin.string()});
  ASSERT_TRUE(host->started()) << host->startError();
  std::uint16_t port = listeningPort(*host);
  ASSERT_NE(port, 0) << host->standardError();
  // A refused request closes its connection: each one on a connection of its own.
  EXPECT_EQ(Client(port).request("POST", kApi + "prepare-upload", prepareBody({{"a", "a.txt", "a"}})).status, 401);
  EXPECT_EQ(Client(port).request("POST", kApi + "prepare-upload?pin=4711", prepareBody({{"a", "a.txt", "a"}})).status,
            200);
  ::kill(host->pid(), SIGINT);
  EXPECT_EQ(host->waitExit(), 0) << host->standardError();
}

TEST_F(ReceiveCommand, OnATerminalItTellsWhoAsksAsksAndSaysWhereTheFilesWent) {
  if (!std::filesystem::exists(kScript)) GTEST_SKIP() << "script(1) is not installed";
  auto host = startOnTerminal({"--alias", "Desk"});
  ASSERT_TRUE(host->started()) << host->startError();
  auto listening = lineWith(*host, "Receiving as \"Desk\" on 127.0.0.1, port ");
  ASSERT_TRUE(listening) << shown;
  const std::size_t at = listening->find("port ") + 5;
  const auto port = static_cast<std::uint16_t>(std::stoi(listening->substr(at, 5)));
  EXPECT_TRUE(lineWith(*host, "each request is asked here")) << shown;

  std::vector<FileSpec> files = {{"a", "notes.txt", "hello"}};
  auto answered = std::async(std::launch::async, [&] {
    Client client(port);
    return client.request("POST", kApi + "prepare-upload", prepareBody(files));
  });
  // The whole fingerprint the certificate proved, for "ferrolan-cli trust add".
  EXPECT_TRUE(lineWith(*host, "Tester (Linux desktop) wants to send 1 file, 5 B (fingerprint ")) << shown;
  EXPECT_TRUE(lineWith(*host, "  notes.txt  5 B")) << shown;
  // The question waits at the end of its line; the answer goes through the terminal.
  ASSERT_TRUE(host->write("y\n"));
  Response prepared = answered.get();
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  base::Json accepted = base::Json::parse(prepared.body).value();
  Client client(port);
  EXPECT_EQ(client
                .request("POST",
                         kApi + "upload?sessionId=" + accepted.get("sessionId").str() +
                             "&fileId=a&token=" + accepted.get("files").get("a").str(),
                         "hello")
                .status,
            200);
  const std::string folder = (data.path() / "inbox").string();
  EXPECT_TRUE(lineWith(*host, "Saved 1 file (5 B) from Tester in " + folder)) << shown;
  EXPECT_TRUE(lineWith(*host, "  " + folder + "/notes.txt")) << shown;
  // The terminal echoes the typed "y" where it was typed, which may be before the
  // question reached the screen; that it was asked and taken is what counts.
  EXPECT_NE(shown.find("Accept? [y/N] "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("{\""), std::string::npos) << "no JSON for a person: " << shown;

  // Ctrl+C on the terminal stops it.
  ASSERT_TRUE(host->write("\x03"));
  EXPECT_TRUE(lineWith(*host, "Stopped.")) << shown;
  EXPECT_EQ(host->waitExit(), 0) << host->standardError();
}

TEST_F(ReceiveCommand, RefusesBadUseWithAReasonThatNamesIt) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string reason;
  };
  const std::string file = data.write("file", "").string();
  const std::string inbox = (data.path() / "x").string();
  const std::string sharedPin = data.write("shared-pin", "1234\n").string();
  std::filesystem::permissions(sharedPin, std::filesystem::perms(0644));
  std::vector<Case> cases = {
      {{"receive", "--colour"}, 2, "unknown option \"--colour\""},
      {{"receive", "inbox"}, 2, "receive takes no argument \"inbox\""},
      {{"receive", "--port", "70000"}, 2, "--port must be from 53317 to 53320"},
      {{"receive", "--port", "53321"}, 2, "--port must be from 53317 to 53320"},
      {{"receive", "--address", "host/24"}, 2, "--address needs A.B.C.D/PREFIX"},
      {{"receive", "--address", "10.9.9.9/24", "--folder", inbox},
       2,
       "--address 10.9.9.9: not an address of this machine (it has 127.0.0.1)"},
      {{"receive", "--address", "127.0.0.1/8", "--folder", file},
       2,
       "--folder " + file + " takes no files: not a folder"},
      {{"receive", "--address", "127.0.0.1/8", "--folder", file + "/below"},
       2,
       "--folder " + file + "/below takes no files: Not a directory"},
      // Root writes where permissions say no; a file system that takes no files stops it too.
      {{"receive", "--address", "127.0.0.1/8", "--folder", "/sys"}, 2, "--folder /sys takes no files: "},
      {{"receive", "--folder", inbox}, 1, "no usable network"},
      {{"receive", "--address", "127.0.0.1/8", "--folder", inbox, "--pin-file", sharedPin},
       2,
       "--pin-file " + sharedPin + ": others may read it (mode 0644)"},
      {{"receive", "--accept", "--accept-trusted", "--folder", inbox}, 2, "--accept and --accept-trusted cannot go"},
      {{"transmit"}, 2, "unknown command \"transmit\""},
  };
  for (const Case& c : cases) {
    testing_support::ProgramOptions options;
    options.arguments = c.arguments;
    options.environment = environment();
    testing_support::ScriptedHost host(kReceiverProgram, options);
    EXPECT_EQ(host.waitExit(), c.exitCode) << c.arguments.back();
    EXPECT_NE(host.finalStandardError().find("ferrolan-cli: " + c.reason), std::string::npos) << host.standardError();
    EXPECT_FALSE(host.readLine(std::chrono::milliseconds(10))) << "nothing on standard output";
  }
  EXPECT_FALSE(std::filesystem::exists(inbox)) << "refused before anything was made";

  for (const char* asked : {"--help", "-h"}) {
    testing_support::ProgramOptions help;
    help.arguments = {"receive", "--accept", asked};
    testing_support::ScriptedHost host(kReceiverProgram, help);
    std::string text;
    while (auto line = host.readLine()) text += *line + "\n";
    EXPECT_EQ(host.waitExit(), 0);
    EXPECT_NE(text.find("{\"event\":\"outcome\",\"kind\":K"), std::string::npos);
  }
  testing_support::ProgramOptions version;
  version.arguments = {"--version"};
  testing_support::ScriptedHost host(kReceiverProgram, version);
  EXPECT_EQ(host.readLine().value_or(""), "ferrolan-cli 0.1.0 (LocalSend protocol 2.2)");
  EXPECT_EQ(host.waitExit(), 0);
}

}  // namespace
}  // namespace receiver_testing
