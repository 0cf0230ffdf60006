// What ferrolan-cli says when things do not go to plan, as whole programs in a network
// lab (tools/netns-lab): each interface left out and why when no network is usable, a
// text read from standard input and one too long for it, a search on an address given
// by hand, a receiver that had to take another port (and goes back to it), a send
// cancelled while the device was still being asked, and the engine's own log lines,
// which show only with --verbose.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/cli/cli_lab.h"

namespace cli_messages {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cli_testing::Ended;
using cli_testing::kCli;
using cli_testing::nextEvent;
using testing_support::ScriptedHost;

const std::string kScript = "/usr/bin/script";
const std::string kSubnet = "10.213.61";
constexpr int kSenderHost = 1;
constexpr int kReceiverHost = 2;
constexpr int kCrowdedHost = 3;

class CliMessages : public cli_testing::CliLab {
 protected:
  // ferrolan-cli in the host under "env SETTINGS...", its input written and closed.
  Ended runInHost(int host, const std::vector<std::string>& settings, const std::vector<std::string>& arguments,
                  const std::string& input = "") {
    std::vector<std::string> command = {"env"};
    command.insert(command.end(), settings.begin(), settings.end());
    command.push_back(kCli);
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto program = inHost(host, "sender", command);
    if (!input.empty()) program->write(input);
    program->closeInput();
    return cli_testing::runToEnd(std::move(program));
  }

  // A receiver on a terminal of its own (script(1)), so it asks each request there.
  std::unique_ptr<ScriptedHost> receiverOnTerminal(int host, const std::string& alias) {
    std::string command = "exec " + kCli + " receive --reserve 0 --alias '" + alias + "' --folder '" +
                          (data / "inbox" / alias).string() + "'";
    return inHost(host, alias, {kScript, "-qfec", command, "/dev/null"});
  }

  // The next line of the program's output that holds text; all read is kept in shown.
  bool lineWith(ScriptedHost& program, const std::string& text, std::chrono::milliseconds guard = 15s) {
    while (auto line = program.readLine(guard)) {
      shown += *line + "\n";
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string shown;
};

TEST_F(CliMessages, EachCommandSaysWhatHappenedAndWhyAndKeepsTheEngineLogToItself) {
  if (!fs::exists(kScript)) GTEST_SKIP() << "script(1) is not installed";
  if (!makeLab(3, kSubnet)) return;
  // An interface that is down and one that is up without an IPv4 address.
  int status = -1;
  lab->run(kSenderHost,
           "ip link add down0 type veth peer name down1 && ip link add bare0 type veth peer name bare1 && "
           "ip link set bare0 up && ip link set bare1 up",
           &status);
  ASSERT_EQ(status, 0) << "the extra links could not be made";
  std::unique_ptr<ScriptedHost> inbox;
  ASSERT_TRUE(startReceiver(kReceiverHost, "inbox", "Inbox", &inbox));
  const std::string own = lab->address(kSenderHost);
  const std::string receiver = lab->address(kReceiverHost);

  struct Case {
    std::string what;
    std::vector<std::string> settings;
    std::vector<std::string> arguments;
    std::string input;
    int code;
    std::vector<std::string> said;  // on standard error
    std::string printed = "";       // on standard output
  };
  const std::string choose = "choose one with FERROLAN_INTERFACES=NAME";
  const Case cases[] = {
      {"no interface named",
       {"FERROLAN_INTERFACES="},
       {"discover", "--seconds", "1"},
       "",
       1,
       {"ferrolan-cli: no usable network, so nothing was searched; seen:\n",
        "ferrolan-cli:   lo (127.0.0.1): the loopback, which reaches no other device\n",
        "ferrolan-cli:   lab0 (" + own + "): FERROLAN_INTERFACES is set to the empty text, which names none\n",
        "ferrolan-cli:   down0: down\n", "ferrolan-cli:   bare0: no IPv4 address\n",
        choose + " (names separated by commas) or --address A.B.C.D/PREFIX\n"}},
      {"a virtual link without FERROLAN_INTERFACES",
       {"-u", "FERROLAN_INTERFACES"},
       {"receive", "--folder", (data / "unused").string()},
       "",
       1,
       {"ferrolan-cli: no usable network to receive on; seen:\n",
        "lab0 (" + own + "): no hardware behind it (a bridge, tunnel or virtual link)\n", choose}},
      {"another interface named",
       {"FERROLAN_INTERFACES=eth9"},
       {"send", "Inbox", "--text", "hi"},
       "",
       1,
       {"ferrolan-cli: no usable network to search for \"Inbox\" on; seen:\n",
        "lab0 (" + own + "): not named in FERROLAN_INTERFACES=eth9\n",
        "choose one with FERROLAN_INTERFACES=NAME, or give the device's address instead of its name\n"}},
      {"an address given by hand searches without a usable network",
       {"FERROLAN_INTERFACES="},
       {"discover", "--seconds", "3", "--address", own + "/24"},
       "",
       0,
       {},
       "\"alias\":\"Inbox\""},
      {"an address given by hand that is not this machine's",
       {},
       {"discover", "--address", "10.99.0.1/24"},
       "",
       2,
       {"--address 10.99.0.1: not an address of this machine"}},
      {"a text from standard input", {}, {"send", receiver, "--text", "-"}, "hello from a pipe\n", 0, {}},
      {"a text too long for one",
       {},
       {"send", receiver, "--text", "-"},
       std::string(70000, 'x'),
       2,
       {"ferrolan-cli: --text -: standard input holds more than 64 KB, the most a text carries (receivers cut it "
        "there); send it as a file instead\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ended ended = runInHost(kSenderHost, c.settings, c.arguments, c.input);
    EXPECT_EQ(ended.code, c.code) << ended.error;
    for (const std::string& text : c.said) EXPECT_NE(ended.error.find(text), std::string::npos) << ended.error;
    EXPECT_NE(ended.output.find(c.printed), std::string::npos) << ended.output;
    EXPECT_EQ(ended.error.find("localsend "), std::string::npos) << "no engine log lines: " << ended.error;
  }
  auto text = nextEvent(*inbox, "text", 10s);
  ASSERT_TRUE(text) << "the text from standard input did not arrive";
  EXPECT_EQ(text->get("text").str(), "hello from a pipe") << "the final line end is not the text's";

  // Every port held by another program: the command's own sentence, and the engine's
  // line beside it only with --verbose.
  auto holder = inHost(kCrowdedHost, "holder",
                       {"python3", "-c",
                        "import socket, sys, time\n"
                        "held = []\n"
                        "for port in range(53317, 53321):\n"
                        "    s = socket.socket(); s.bind(('0.0.0.0', port)); s.listen(); held.append(s)\n"
                        "print('ready', flush=True)\n"
                        "sys.stdin.read()\n"});
  ASSERT_EQ(holder->readLine(10s).value_or(""), "ready") << holder->standardError();
  const std::vector<std::string> receive = {"receive", "--json", "--folder", (data / "crowded").string()};
  const Ended quiet = runInHost(kCrowdedHost, {}, receive);
  EXPECT_EQ(quiet.code, 1);
  EXPECT_NE(quiet.error.find("ferrolan-cli: could not listen on " + lab->address(kCrowdedHost)), std::string::npos)
      << quiet.error;
  EXPECT_EQ(quiet.error.find("localsend "), std::string::npos) << quiet.error;
  std::vector<std::string> verbose = receive;
  verbose.push_back("--verbose");
  const Ended told = runInHost(kCrowdedHost, {}, verbose);
  EXPECT_EQ(told.code, 1);
  EXPECT_NE(told.error.find("localsend warning: no port free from 53317 to 53320\n"), std::string::npos) << told.error;
  EXPECT_NE(told.error.find("ferrolan-cli: could not listen on"), std::string::npos) << told.error;
  holder->closeInput();
}

// discover on a terminal shows each device as it answers. A receiver beside another
// one says in its first lines that it took the next port;
// a send to it cancelled while it still asks says nothing went; when the port is free
// again the receiver goes back to it, with no engine line on its terminal.
TEST_F(CliMessages, TheTableGrowsATakenPortIsSaidAndACancelBeforeTheAnswerSendsNothing) {
  if (!fs::exists(kScript)) GTEST_SKIP() << "script(1) is not installed";
  if (!makeLab(2, kSubnet)) return;
  std::unique_ptr<ScriptedHost> first;
  auto listening = startReceiver(kReceiverHost, "first", "First", &first);
  ASSERT_TRUE(listening);
  ASSERT_EQ(listening->get("port").number, 53317);

  // On a terminal the table grows: the device's line shows long before the search ends.
  auto discover =
      inHost(kSenderHost, "sender", {kScript, "-qfec", "exec " + kCli + " discover --seconds 600", "/dev/null"});
  EXPECT_TRUE(lineWith(*discover, "NAME ")) << shown;
  EXPECT_TRUE(lineWith(*discover, "First ")) << shown;
  ASSERT_TRUE(discover->write("\x03"));
  EXPECT_EQ(discover->waitExit(10s), 0);

  auto asker = receiverOnTerminal(kReceiverHost, "Asker");
  ASSERT_TRUE(asker->started()) << asker->startError();
  const std::string receiver = lab->address(kReceiverHost);
  ASSERT_TRUE(
      lineWith(*asker, "Receiving as \"Asker\" on " + receiver + ", port 53318 (53317 is taken by another program)"))
      << shown;

  fs::create_directories(data / "outbox");
  {
    std::ofstream file(data / "outbox" / "a.bin");
    file << std::string(300000, 'a');
  }
  auto sender = cliInHost(kSenderHost, "sender", {"send", receiver + ":53318", (data / "outbox" / "a.bin").string()});
  ASSERT_TRUE(lineWith(*asker, "wants to send 1 file")) << shown;
  ::kill(sender->pid(), SIGINT);
  EXPECT_EQ(sender->waitExit(15s), 20);
  const std::string said = sender->finalStandardError(5s);
  EXPECT_NE(said.find("ferrolan-cli: cancelled before Asker answered; nothing was sent\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("went"), std::string::npos) << said;

  // The next network pass (every 5 s) finds 53317 free and moves back to it.
  ::kill(first->pid(), SIGTERM);
  EXPECT_TRUE(first->waitExit(10s).has_value());
  EXPECT_TRUE(lineWith(*asker, "Receiving as \"Asker\" on " + receiver + ", port 53317", 20s)) << shown;
  EXPECT_EQ(shown.find("localsend "), std::string::npos) << shown;
  ASSERT_TRUE(asker->write("\x03"));
  EXPECT_EQ(asker->waitExit(10s), 0);
}

}  // namespace
}  // namespace cli_messages
