// "ferrolan-cli send" and "ferrolan-cli discover" as whole programs: a send to a
// "ferrolan-cli receive" over loopback in the test's own network namespace, the exit
// code of each ending, paths that cannot be sent, what a send leaves out and whose
// fault a failure is, and a discover or a send by name that has no network to search.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/receive/receiver_harness.h"
#include "tools/scripted_host/scripted_host.h"

namespace receiver_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

// Starts the built program as child processes and judges it as a caller would, by exit code, JSON
// event lines and standard error. Where a transfer is tested, a receiver starts first, its port is
// read from its listening event, and a sender then runs to its end against that port. One receiver
// can serve several sends in a test. Its events are consumed as they are read, so they have to be
// asked for in the order they are printed. Sender and receiver keep separate data folders under
// one temporary folder.
const std::string kProgram = FERROLAN_BINARY_DIR "/ferrolan-cli";
const std::string kSetpriv = "/usr/bin/setpriv";

class SendCommand : public testing::Test {
 protected:
  // Must come before any program starts: a child process inherits the network namespace its parent
  // is in at that moment.
  void SetUp() override { isolateNetwork(); }

  // Runs with the same who share one data folder, so successive sends in a test come from the same
  // sender. A different program can wrap the command line tool, with kProgram then passed among
  // the arguments.
  std::unique_ptr<ScriptedHost> run(const std::string& who, std::vector<std::string> arguments,
                                    const std::string& program = kProgram) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"XDG_DATA_HOME=" + (data.path() / who).string(), "FERROLAN_INTERFACES="};
    return std::make_unique<ScriptedHost>(program, options);
  }

  // A receiver program on 127.0.0.1; its port, 0 when it did not come up.
  std::uint16_t startReceiver(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"receive",   "--folder", inbox.string(), "--address", "127.0.0.1/8",
                                          "--reserve", "0",        "--alias",      "Inbox"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Held in the fixture, not in a local, so the receiver outlives this call and serves the sends
    // that follow.
    receiver = run("receiver", arguments);
    auto listening = nextEvent(*receiver, "listening");
    return listening ? static_cast<std::uint16_t>(listening->get("port").number) : 0;
  }

  // Reads on until the wanted event comes and drops each line before it, so an event skipped here
  // cannot be asked for later. The patience applies to each line, not to the whole search: a
  // program that keeps printing other events extends the wait.
  std::optional<base::Json> nextEvent(ScriptedHost& host, const std::string& event,
                                      std::chrono::milliseconds patience = ScriptedHost::kPatience) {
    while (auto line = host.readLine(patience)) {
      auto json = base::Json::parse(*line);
      if (json && json->get("event").str() == event) return json;
    }
    return std::nullopt;
  }

  // Runs a send to completion: its exit code and its outcome line.
  std::pair<int, base::Json> send(std::vector<std::string> arguments) {
    // Callers give only what follows the subcommand, options first if there are any.
    arguments.insert(arguments.begin(), "send");
    auto sender = run("sender", arguments);
    // Without an outcome line, as with bad arguments, this ends once there are no more lines, and
    // the caller gets a null Json.
    auto outcome = nextEvent(*sender, "outcome");
    auto code = sender->waitExit(30s);
    // Each send overwrites this, so checks on lastError belong before the next send.
    lastError = sender->finalStandardError();
    // -1 stands for a program that did not exit in time; no test expects it, so a hang shows up as
    // a wrong code.
    return {code.value_or(-1), outcome.value_or(base::Json())};
  }

  std::string address(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

  // Declared before inbox and outbox, whose initialisers read its path. Members are destroyed in
  // reverse order, so the receiver goes before the folder it writes into.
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
  // The temporary stream closes at the end of the statement, so the content is on file before a
  // sender looks at it.
  std::ofstream(outbox / "a.txt") << "alpha";
  std::ofstream(outbox / "sub" / "b.txt") << "beta";

  auto [code, outcome] = send({address(port), outbox.string()});
  EXPECT_EQ(code, 0) << lastError;
  EXPECT_EQ(outcome.get("kind").str(), "sent");
  EXPECT_EQ(outcome.get("device").str(), "Inbox");
  EXPECT_EQ(outcome.get("files").number, 2);
  // 5 bytes of "alpha" and 4 of "beta"; the streams add no line break.
  EXPECT_EQ(outcome.get("sentBytes").number, 9);
  EXPECT_EQ(outcome.get("skipped").number, 0);
  // The sent folder's own name is kept, so outbox/sub/b.txt lands under inbox/outbox.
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

  // Both ends go by the name kept in their data folders, never "ferrolan-cli".
  const std::string senderName =
      base::trimSpace(testing_support::TempFolder::read(data.path() / "sender" / "ferrolan-cli" / "alias"));
  // The path follows from the XDG_DATA_HOME that run() sets for "sender".
  EXPECT_EQ(message->get("sender").get("alias").str(), senderName);
  EXPECT_NE(senderName, "ferrolan-cli");
}

TEST_F(SendCommand, DeclinedSendExitsWithTheDeclinedCodeAndSaysWhy) {
  // The receiver has no terminal to ask on, so it declines at once.
  std::uint16_t port = startReceiver({});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox);
  std::ofstream(outbox / "a.txt") << "alpha";
  auto [code, outcome] = send({address(port), (outbox / "a.txt").string()});
  EXPECT_EQ(outcome.get("kind").str(), "declined");
  EXPECT_EQ(code, 12);
  EXPECT_NE(lastError.find("Inbox declined"), std::string::npos) << lastError;
  // The receiver is still running and writes independently of the sender's exit, so its message is
  // waited for, not read once.
  EXPECT_TRUE(receiver->waitForStandardError("there is no terminal to ask on"));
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
  // The exit code is the same 15 as for a missing PIN, so the word in the error text is checked as
  // well.
  EXPECT_EQ(wrongCode, 15);
  EXPECT_NE(lastError.find("wrong"), std::string::npos) << lastError;
  auto [rightCode, right] = send({"--pin", "2468", address(port), file});
  // Success here also shows that the two refused tries before it do not shut this sender out.
  EXPECT_EQ(rightCode, 0) << lastError;
  EXPECT_EQ(right.get("kind").str(), "sent");
}

// Paths that cannot be sent stop the command before it talks to anyone, one line
// each; --skip-missing sends the rest and names what it left out.
TEST_F(SendCommand, MissingOrUnreadablePathsStopTheSendBeforeAnyTraffic) {
  std::uint16_t port = startReceiver({"--accept"});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox);
  std::ofstream(outbox / "a.txt") << "alpha";
  const std::string gone = (outbox / "gone.txt").string();
  const std::string pipe = (outbox / "pipe").string();
  // A pipe exists, so it takes a different path from the missing file: it is refused for its kind,
  // not for a failed lookup.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  auto [code, outcome] = send({address(port), (outbox / "a.txt").string(), gone, pipe});
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(outcome.isNull()) << "no outcome line: nothing started";
  EXPECT_NE(lastError.find("ferrolan-cli: cannot send " + gone + ": No such file or directory\n"), std::string::npos)
      << lastError;
  EXPECT_NE(lastError.find("ferrolan-cli: cannot send " + pipe + ": not a file or folder\n"), std::string::npos)
      << lastError;
  // The sendable file must not be listed among the faults, even though it is not sent either.
  EXPECT_EQ(lastError.find("a.txt"), std::string::npos) << lastError;
  // Silence can only be shown by waiting, hence the short patience. This has to stay ahead of the
  // next send, which does reach the receiver.
  EXPECT_FALSE(nextEvent(*receiver, "registered", 500ms)) << "the receiver heard from nobody";

  auto [skipCode, skipped] = send({"--skip-missing", address(port), (outbox / "a.txt").string(), gone});
  // Leaving out a path named on the command line under --skip-missing still ends with 0, unlike
  // items left out inside a folder, which end with 5.
  EXPECT_EQ(skipCode, 0) << lastError;
  EXPECT_EQ(skipped.get("files").number, 1);
  EXPECT_NE(lastError.find("ferrolan-cli: left out " + gone + ": No such file or directory"), std::string::npos)
      << lastError;
  auto [noneCode, none] = send({"--skip-missing", address(port), gone});
  EXPECT_EQ(noneCode, 2);
  EXPECT_NE(lastError.find("nothing left to send"), std::string::npos) << lastError;
}

TEST_F(SendCommand, ItemsLeftOutOfFoldersAreNamedAndCountedInTheOutcome) {
  std::uint16_t port = startReceiver({"--accept"});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox / "photos");
  std::ofstream(outbox / "a.txt") << "alpha";
  ASSERT_EQ(::mkfifo((outbox / "pipe").c_str(), 0600), 0);
  // The link points to a folder that is itself empty, yet it is reported as a link, so it counts
  // as an item of its own.
  fs::create_directory_symlink(outbox / "photos", outbox / "linked");

  // A partial send has a code of its own.
  auto [code, outcome] = send({address(port), outbox.string()});
  EXPECT_EQ(code, 5) << lastError;
  EXPECT_EQ(outcome.get("files").number, 1);
  // The empty folder, the pipe and the link; a.txt is the one file sent.
  EXPECT_EQ(outcome.get("skipped").number, 3);
  EXPECT_NE(lastError.find("left out " + (outbox / "photos").string() + ": an empty folder"), std::string::npos)
      << lastError;
  EXPECT_NE(lastError.find("left out " + (outbox / "pipe").string() + ": not a file or folder"), std::string::npos)
      << lastError;
  EXPECT_NE(lastError.find("left out " + (outbox / "linked").string() + ": a link to a folder"), std::string::npos)
      << lastError;
  EXPECT_NE(lastError.find("Sent 1 file (5 B) to Inbox; 3 items were left out"), std::string::npos) << lastError;
}

// A file that cannot be read halfway through a send is this side's failure, named with
// the system's words, not the network dropping. Root reads every file, so the sender
// runs without the capabilities that let it.
// The file is found unreadable before anything is asked, so the rest goes and the
// file is named; the exit code tells the partial send from a whole one.
TEST_F(SendCommand, AnUnreadableFileInsideAFolderIsLeftOutAndNamed) {
  if (!fs::exists(kSetpriv)) GTEST_SKIP() << "setpriv is not installed";
  std::uint16_t port = startReceiver({"--accept"});
  ASSERT_NE(port, 0) << receiver->standardError();
  fs::create_directories(outbox / "more");
  std::ofstream(outbox / "first.txt") << "first";
  std::ofstream(outbox / "more" / "locked.bin") << "locked";
  // With no permission bits set, only a process holding the overriding capabilities can still open
  // the file.
  fs::permissions(outbox / "more" / "locked.bin", fs::perms::none);

  // Started through run() because send() always launches kProgram directly. Dropping the two
  // capabilities from the bounding set keeps a root process from regaining them when setpriv
  // executes kProgram.
  auto sender = run("sender",
                    {"--bounding-set=-dac_override,-dac_read_search", kProgram, "send", address(port),
                     (outbox / "first.txt").string(), (outbox / "more").string()},
                    kSetpriv);
  auto outcome = nextEvent(*sender, "outcome");
  ASSERT_TRUE(outcome) << sender->standardError();
  EXPECT_EQ(sender->waitExit(30s), 5);
  const std::string locked = (outbox / "more" / "locked.bin").string();
  EXPECT_EQ(outcome->get("kind").str(), "sent");
  EXPECT_EQ(outcome->get("files").number, 1);
  EXPECT_EQ(outcome->get("skipped").number, 1);
  // The 5 bytes of "first"; the 6 of "locked" are not counted.
  EXPECT_EQ(outcome->get("sentBytes").number, 5) << "only the first file went";
  const std::string error = sender->finalStandardError();
  EXPECT_NE(error.find("left out " + locked + ": cannot be read"), std::string::npos) << error;
  EXPECT_NE(error.find("1 item was left out"), std::string::npos) << error;
  EXPECT_EQ(error.find("network"), std::string::npos) << error;
}

TEST_F(SendCommand, NobodyListeningEndsUnreachableAndBadUseEndsWithTwo) {
  // Nothing listens on this port in the isolated namespace, so the kernel refuses the connection
  // at once and no timeout is involved.
  auto [code, outcome] = send({"127.0.0.1:9", "--text", "hello?"});
  EXPECT_EQ(code, 17);
  EXPECT_EQ(outcome.get("kind").str(), "unreachable");
  EXPECT_NE(lastError.find("could not reach 127.0.0.1:9: is LocalSend still open there, on the same network? (connect: "
                           "Connection refused)"),
            std::string::npos)
      << lastError;

  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  // Each case is refused while the arguments are examined, so no receiver is needed. Port 99999,
  // for example, is above 65535, which makes the whole word an invalid address.
  for (const Case& c :
       {Case{{"127.0.0.1"}, "nothing to send"}, Case{{"127.0.0.1", "--text", "x", "file"}, "not both"},
        Case{{"127.0.0.1:99999", "--text", "x"}, "not an IPv4 address"},
        Case{{"127.0.0.1", "--text", ""}, "--text needs a text"}, Case{{"--text", "x"}, "no device to send to"},
        Case{{"--colour", "127.0.0.1", "--text", "x"}, "unknown option \"--colour\""}}) {
    SCOPED_TRACE(c.arguments.front());
    auto [badCode, none] = send(c.arguments);
    EXPECT_EQ(badCode, 2);
    EXPECT_TRUE(none.isNull()) << "no outcome line for bad use";
    EXPECT_NE(lastError.find(c.reason), std::string::npos) << lastError;
  }
}

TEST_F(SendCommand, DiscoverAndASendByNameWithoutAUsableNetworkSearchNothingAndSaySo) {
  auto discover = run("sender", {"discover", "--seconds", "1"});
  // A missing network gives 1, while the malformed --seconds value below gives 2 like other bad
  // use.
  EXPECT_EQ(discover->waitExit(), 1);
  EXPECT_NE(discover->finalStandardError().find("no usable network"), std::string::npos);
  EXPECT_FALSE(discover->readLine(100ms)) << "no device lines";
  EXPECT_EQ(run("sender", {"discover", "--seconds", "zero"})->waitExit(), 2);

  // "localhost" is not resolved as a host name but taken as a device name, so it needs a search
  // and fails for want of a network, not as unreachable.
  auto [code, outcome] = send({"localhost", "--text", "x"});
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(outcome.isNull());
  EXPECT_NE(lastError.find("no usable network to search for \"localhost\" on"), std::string::npos) << lastError;
}

}  // namespace
}  // namespace receiver_testing
