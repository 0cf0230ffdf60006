// "ferrolan-cli send NAME" remembers the device that answered and refuses a name that
// later answers with another certificate, in a network lab (tools/netns-lab): a
// receiver's identity lives in its data folder, so a receiver started with a fresh one
// under the same name is another device to the sender. --fingerprint and "forget" go
// on from a refusal. A hostile device (tools/hostile_peer/table_peer.py) that claims
// the remembered device's name and fingerprint over plain HTTP is refused and gets no
// offer. "forget" and the options' misuse are checked without a lab too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/send/known_devices.h"
#include "base/json.h"
#include "tests/cli/cli_lab.h"
#include "tests/engine/discovery/peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using cli_testing::Ended;
using cli_testing::kCli;
using cli_testing::nextEvent;
using cli_testing::runToEnd;
using testing_support::Lab;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

// The sender runs in host 1, so receivers and the hostile peer take hosts 2 to 4.
constexpr int kSendingHost = 1;
// The exit code of a send refused because the device is not the remembered one. It differs from 1,
// where a command matched nothing, and 2, where it was misused.
constexpr int kExitNotTheKnownDevice = 4;

using cli_testing::Ended;
using cli_testing::runToEnd;

// Gives tests a command run on this machine and the path of the list it keeps. Tests that need
// devices on a network use the derived fixture below, which builds the lab.
class KnownDevicesCli : public cli_testing::CliLab {
 protected:
  // The command with the data folder of who, outside any lab and with no network.
  Ended runHere(const std::string& who, std::vector<std::string> arguments) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    // The data folder belongs to who, so two runs with the same who share one list of known
    // devices and runs with another who do not see it.
    options.environment = {"XDG_DATA_HOME=" + (data / who).string(), "FERROLAN_INTERFACES="};
    return runToEnd(std::make_unique<ScriptedHost>(kCli, options));
  }

  // Has to agree with the data folder set in runHere. KnownDevices loads and saves by folder, so
  // callers pass this path's parent there and use the file itself to read the raw text.
  fs::path knownFile(const std::string& who) { return data / who / "ferrolan-cli" / "known-devices.json"; }
};

// Adds the network and a sender with a lasting memory: its sends share one data folder, so what
// one send remembers decides what the next one accepts.
class KnownDevicesInLab : public KnownDevicesCli {
 protected:
  // Four hosts: the sender and room for three identities of the same name, one to a host.
  void SetUp() override { makeLab(4, "10.213.18"); }

  // "Legit peer" in the host with the identity kept in identity's data folder; its
  // fingerprint once it listens.
  std::string startLegitPeer(int host, const std::string& identity, std::unique_ptr<ScriptedHost>* receiver) {
    // The alias is fixed, so two receivers differ by their identity alone. The caller owns the
    // process through receiver and ends it by resetting the pointer. An empty result means it
    // never reported listening, which callers must check before using the fingerprint.
    auto listening = startReceiver(host, identity, "Legit peer", receiver);
    return listening ? listening->get("fingerprint").str() : std::string();
  }

  // Takes the arguments after "send" and waits for the program to end, so its list of known
  // devices is settled before the test reads it or sends again.
  Ended send(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "send");
    return runToEnd(cliInHost(kSendingHost, "sender", std::move(arguments)));
  }
};

// The steps build on one another through the sender's list: the first identity is learned, the
// second is refused and then chosen, and the third is refused until both are forgotten. Reordering
// them changes what the later sends should do.
TEST_F(KnownDevicesInLab, ANameThatNowAnswersWithAnotherCertificateIsRefusedUntilChosenOrForgotten) {
  std::unique_ptr<ScriptedHost> first;
  const std::string firstPrint = startLegitPeer(2, "first", &first);
  ASSERT_FALSE(firstPrint.empty());
  // Nothing is remembered under this name yet, so the first device to answer is accepted and
  // recorded.
  Ended sent = send({"--json", "Legit peer", "--text", "one"});
  ASSERT_EQ(sent.code, 0) << sent.error;
  auto text = nextEvent(*first, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get("text").str(), "one");
  const localsend::KnownDevices known =
      localsend::KnownDevices::parse(testing_support::TempFolder::read(knownFile("sender")));
  // Checked with ASSERT because the lines below index the first entry.
  ASSERT_EQ(known.entries().size(), 1u) << testing_support::TempFolder::read(knownFile("sender"));
  EXPECT_EQ(known.entries()[0].alias, "Legit peer");
  EXPECT_EQ(known.entries()[0].fingerprint, firstPrint);
  EXPECT_TRUE(known.entries()[0].https);

  // The same name, another identity: refused, and nothing reaches it.
  first.reset();
  std::unique_ptr<ScriptedHost> second;
  const std::string secondPrint = startLegitPeer(3, "second", &second);
  ASSERT_FALSE(secondPrint.empty());
  // Guards the rest of the test: with equal fingerprints the second receiver would count as the
  // known device and no refusal could be expected.
  ASSERT_NE(secondPrint, firstPrint);
  Ended refused = send({"--json", "Legit peer", "--text", "two"});
  EXPECT_EQ(refused.code, kExitNotTheKnownDevice) << refused.error;
  // The message shows the first 8 characters of a fingerprint. The test later passes a prefix of
  // that length to --fingerprint, so what the user reads is enough to go on with.
  EXPECT_NE(refused.error.find("is not the device sent to under that name before (fingerprint " +
                               firstPrint.substr(0, 8) + ")"),
            std::string::npos)
      << refused.error;
  EXPECT_NE(refused.error.find("nothing was sent"), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("--fingerprint " + secondPrint.substr(0, 8)), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("ferrolan-cli forget " + firstPrint.substr(0, 8)), std::string::npos) << refused.error;
  // A refusal goes to standard error; with --json standard output stays empty, so a script reading
  // it sees no outcome.
  EXPECT_EQ(refused.output, "");

  // Chosen by its fingerprint it gets the text; the first text it sees is this one.
  Ended chosen = send({"--json", "Legit peer", "--fingerprint", secondPrint.substr(0, 8), "--text", "three"});
  EXPECT_EQ(chosen.code, 0) << chosen.error;
  text = nextEvent(*second, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get("text").str(), "three");
  // The chosen device is remembered too (a file, since a second text this soon is refused there).
  const fs::path file = data.write("outbox/four.txt", "four");
  // No --fingerprint this time and the name in lower case: the send passes because the choice was
  // stored, and because names match whatever their case.
  Ended again = send({"--json", "legit peer", file.string()});
  EXPECT_EQ(again.code, 0) << again.error;
  EXPECT_EQ(testing_support::TempFolder::read(data / "inbox" / "second" / "four.txt"), "four");

  // A third identity is refused again until the name is forgotten.
  second.reset();
  std::unique_ptr<ScriptedHost> third;
  const std::string thirdPrint = startLegitPeer(4, "third", &third);
  ASSERT_FALSE(thirdPrint.empty());
  // By now two fingerprints are remembered for the name. The third is neither of them, so having
  // several known devices does not open the name to others.
  EXPECT_EQ(send({"--json", "Legit peer", "--text", "five"}).code, kExitNotTheKnownDevice);
  // One call by name drops both entries, again ignoring case, and prints a line for each with the
  // first 16 characters of its fingerprint.
  Ended forgot = runToEnd(cliInHost(kSendingHost, "sender", {"forget", "LEGIT PEER"}));
  EXPECT_EQ(forgot.code, 0) << forgot.error;
  EXPECT_NE(forgot.output.find("forgot \"Legit peer\" (fingerprint " + firstPrint.substr(0, 16) + ")"),
            std::string::npos)
      << forgot.output;
  EXPECT_NE(forgot.output.find("forgot \"Legit peer\" (fingerprint " + secondPrint.substr(0, 16) + ")"),
            std::string::npos)
      << forgot.output;
  // With no entry left the name counts as new, so the third identity is accepted as the first one
  // was.
  Ended after = send({"--json", "Legit peer", "--text", "six"});
  EXPECT_EQ(after.code, 0) << after.error;
  text = nextEvent(*third, "text");
  ASSERT_TRUE(text);
  // This is the first text event the third receiver reports, which also shows that the refused
  // "five" never arrived.
  EXPECT_EQ(text->get("text").str(), "six");
}

// Fingerprint and name can be copied from what a device announces, so the remembered https flag
// has to count as well: a device known over HTTPS is refused when it is found over plain HTTP,
// even with the right fingerprint.
TEST_F(KnownDevicesInLab, ADeviceSentToOverHttpsIsNotFollowedToPlainHttp) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the hostile peer needs python3";
  std::unique_ptr<ScriptedHost> legit;
  const std::string legitPrint = startLegitPeer(2, "legit", &legit);
  ASSERT_FALSE(legitPrint.empty());
  Ended sent = send({"--json", "Legit peer", "--text", "one"});
  ASSERT_EQ(sent.code, 0) << sent.error;

  // The real device is gone; another claims its name and fingerprint over plain HTTP
  // and would take anything offered to it.
  legit.reset();
  // No made-up devices here, just the claim, repeated for 60 rounds 0.25 s apart. That is about 15
  // s, to keep it on the network while the sends below search for the name.
  discovery_testing::PeerProcess hostile({Lab::script(), "exec", lab->name(), "3", "python3", cli_testing::kHostilePeer,
                                          "announce", "--own", lab->address(3), "--fakes", "0", "--rounds", "60",
                                          "--interval", "0.25", "--claim", legitPrint, "--claim-alias", "Legit peer"});
  // The sends start after the peer says it is ready; earlier, a failed search could be mistaken
  // for a refusal.
  ASSERT_TRUE(hostile.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }))
      << "the hostile peer did not start";
  // The second round names the remembered fingerprint outright. That option picks among devices
  // but does not permit the step down to plain HTTP, so both rounds expect the same refusal.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--fingerprint", legitPrint.substr(0, 8)}}) {
    std::vector<std::string> arguments = {"--json", "Legit peer", "--text", "secret"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Ended refused = send(arguments);
    EXPECT_EQ(refused.code, kExitNotTheKnownDevice) << refused.error;
    EXPECT_NE(refused.error.find("now offers only plain HTTP"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("ferrolan-cli forget " + legitPrint.substr(0, 8)), std::string::npos) << refused.error;
  }
  // The exit codes show what the sender reported; the peer's own log shows what reached it. Other
  // requests may appear there, but a prepare-upload would mean an offer was made.
  for (const Json& line : hostile.lines()) {
    EXPECT_EQ(line.get("path").str().find("prepare-upload"), std::string::npos) << "an offer reached it";
  }
}

// Works on a list written by the test itself, so no device or network is needed.
TEST_F(KnownDevicesCli, ForgetRemovesOnlyWhatMatchesAndSaysWhenNothingDid) {
  localsend::KnownDevices list;
  // The arguments are the name, the fingerprint, whether it was reached over HTTPS, and the time
  // in seconds since 1970.
  list.remember("Legit peer", "AAAA1111BBBB2222CCCC", true, 100);
  list.remember("Kitchen", "DDDD3333EEEE4444FFFF", false, 200);
  // The list is saved into this folder, which is made first because no program has run with this
  // data folder yet.
  fs::create_directories(knownFile("me").parent_path());
  ASSERT_TRUE(list.save(knownFile("me").parent_path()));

  Ended nothing = runHere("me", {"forget", "Nobody"});
  EXPECT_EQ(nothing.code, 1);
  EXPECT_NE(nothing.error.find("no device is remembered as \"Nobody\""), std::string::npos) << nothing.error;
  // Eight lower-case characters find the upper-case fingerprint, so a prefix is enough and case
  // does not matter. The answer prints 16 of its 20 characters.
  Ended byPrint = runHere("me", {"forget", "dddd3333"});
  EXPECT_EQ(byPrint.code, 0) << byPrint.error;
  EXPECT_EQ(byPrint.output, "forgot \"Kitchen\" (fingerprint DDDD3333EEEE4444)\n");
  // The command ran as its own process, so the result is read back from disk; the list object
  // above still holds both devices.
  const localsend::KnownDevices left = localsend::KnownDevices::load(knownFile("me").parent_path());
  ASSERT_EQ(left.entries().size(), 1u);
  EXPECT_EQ(left.entries()[0].alias, "Legit peer");

  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // Misuse ends with 2, while the well-formed "forget Nobody" above ended with 1. The last two
  // cases bound --fingerprint: it goes with a name and not an address, and "AAA" is one character
  // short of the minimum of 4.
  const std::vector<Case> misuses = {
      {{"forget"}, "forget needs a device's name or fingerprint"},
      {{"forget", "a", "b"}, "forget takes one name or fingerprint"},
      {{"forget", "--all"}, "unknown option \"--all\""},
      {{"send", "10.0.0.5", "--fingerprint", "AAAA1111", "--text", "x"},
       "--fingerprint chooses among the devices of a name"},
      {{"send", "Legit peer", "--fingerprint", "AAA", "--text", "x"}, "--fingerprint needs at least the first 4"},
  };
  for (const Case& misuse : misuses) {
    Ended ended = runHere("me", misuse.arguments);
    EXPECT_EQ(ended.code, 2) << misuse.arguments.front();
    EXPECT_NE(ended.error.find(misuse.error), std::string::npos) << ended.error;
  }
}

// Trust is a mark on an entry of the same list. The test follows it from none, through adding and
// listing, to removal, reading the file to confirm what the commands print.
TEST_F(KnownDevicesCli, TrustMarksARememberedDeviceListsItAndTakesTheMarkOff) {
  localsend::KnownDevices list;
  list.remember("Kitchen", "AAAA1111BBBB2222CCCC", true, 1'767'225'600);  // 2026-01-01
  // Desk is remembered but never marked, so it shows that listing leaves out devices without
  // trust.
  list.remember("Desk", "DDDD3333EEEE4444FFFF", true, 200);
  fs::create_directories(knownFile("me").parent_path());
  ASSERT_TRUE(list.save(knownFile("me").parent_path()));

  Ended none = runHere("me", {"trust", "list"});
  // An empty list is a success: the remark goes to standard error and standard output stays empty.
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.output, "");
  EXPECT_NE(none.error.find("no device is trusted"), std::string::npos) << none.error;
  Ended added = runHere("me", {"trust", "add", "kitchen"});
  EXPECT_EQ(added.code, 0) << added.error;
  EXPECT_EQ(added.output, "trusted: \"Kitchen\" (fingerprint AAAA1111BBBB2222)\n");
  // A full fingerprint of 64 characters can be trusted before any contact. It gets an entry
  // without a name, listed as "(not seen yet)" with its fingerprint in upper case.
  const std::string unseen = std::string(64, 'c');
  EXPECT_EQ(runHere("me", {"trust", "add", unseen}).code, 0);
  Ended listed = runHere("me", {"trust", "list"});
  EXPECT_EQ(listed.code, 0) << listed.error;
  // The day of trusting is the day the test runs, so the match stops after "20", the start of the
  // year.
  EXPECT_NE(listed.output.find("Kitchen  AAAA1111BBBB2222  sent to 2026-01-01 · trusted 20"), std::string::npos)
      << listed.output;
  EXPECT_NE(listed.output.find("(not seen yet)  CCCCCCCCCCCCCCCC  never sent to · trusted 20"), std::string::npos)
      << listed.output;
  EXPECT_EQ(listed.output.find("Desk"), std::string::npos) << "only trusted devices are listed";
  EXPECT_TRUE(localsend::KnownDevices::load(knownFile("me").parent_path()).trusts("aaaa1111bbbb2222cccc"));

  Ended removed = runHere("me", {"trust", "remove", "AAAA1111"});
  EXPECT_EQ(removed.code, 0) << removed.error;
  EXPECT_EQ(removed.output, "no longer trusted: \"Kitchen\" (fingerprint AAAA1111BBBB2222)\n");
  const localsend::KnownDevices after = localsend::KnownDevices::load(knownFile("me").parent_path());
  EXPECT_FALSE(after.trusts("AAAA1111BBBB2222CCCC"));
  // Kitchen, Desk and the unseen fingerprint make three: removing trust clears the mark and keeps
  // the entry.
  EXPECT_EQ(after.entries().size(), 3u) << "the device stays remembered";

  struct Case {
    std::vector<std::string> arguments;
    int code;
    const char* error;
  };
  // Code 1 is for a proper command that found no device, code 2 for a wrong command line. Desk is
  // in the list, yet removing its trust gives 1 because it carries no mark. Garage fails where the
  // unseen fingerprint passed, since an unknown name gives nothing to identify a device by.
  const std::vector<Case> refused = {
      {{"trust", "add", "Garage"}, 1, "no remembered device is named \"Garage\""},
      {{"trust", "remove", "Desk"}, 1, "no trusted device is named \"Desk\""},
      {{"trust"}, 2, "trust needs add, list or remove"},
      {{"trust", "allow", "Desk"}, 2, "trust takes add, list or remove, not \"allow\""},
      {{"trust", "add"}, 2, "trust add takes one device's name or fingerprint"},
      {{"trust", "list", "Desk"}, 2, "trust list takes nothing more"},
      {{"trust", "add", "--all"}, 2, "unknown option \"--all\""},
  };
  for (const Case& c : refused) {
    Ended ended = runHere("me", c.arguments);
    EXPECT_EQ(ended.code, c.code) << ::testing::PrintToString(c.arguments);
    EXPECT_NE(ended.error.find(c.error), std::string::npos) << ended.error;
  }
}

}  // namespace
