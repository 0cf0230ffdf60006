// "ferrolan-cli receive --accept-trusted" in a network lab (tools/netns-lab): a device
// trusted with "ferrolan-cli trust add" (while the receiver runs) sends files and a
// text without anyone answering; a device never trusted is declined at once, long
// before the question's two minutes, with the reason in the answer; and a hostile
// device (tools/hostile_peer/flood_peer.py) that copies the trusted device's name and
// fingerprint into its requests is declined, with a certificate of its own or none.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "cli/quieted_lines.h"
#include "cli/receive_text.h"
#include "tests/cli/cli_lab.h"
#include "tests/engine/discovery/peer_process.h"

// Named, since the unity build puts this file beside others with the same helpers.
namespace trusted_senders {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using cli_testing::Ended;
using cli_testing::nextEvent;
using cli_testing::runToEnd;
using testing_support::Lab;
using testing_support::ScriptedHost;

const std::string kFloodPeer = FERROLAN_SOURCE_DIR "/tools/hostile_peer/flood_peer.py";
constexpr int kFriendHost = 1;
constexpr int kReceiverHost = 2;
constexpr int kStrangerHost = 3;
constexpr int kExitDeclined = 12;
// Far below the two minutes a question waits; a guard against waiting, not a measure.
constexpr auto kAtOnce = 30s;

class TrustedSenders : public cli_testing::CliLab {
 protected:
  void SetUp() override {
    if (!makeLab(3, "10.213.61", true)) return;
    receiver = cliInHost(kReceiverHost, "home",
                         {"receive", "--accept-trusted", "--json", "--reserve", "0", "--alias", "Home", "--folder",
                          (data / "inbox").string()});
    auto listening = nextEvent(*receiver, "listening");
    ASSERT_TRUE(listening) << "the receiver did not start: " << receiver->standardError();
    target = lab->address(kReceiverHost) + ":" + std::to_string(static_cast<int>(listening->get("port").number));
  }

  // This device's fingerprint, as its own receive command announces it.
  std::string fingerprintOf(int host, const std::string& who) {
    auto own = cliInHost(host, who, {"receive", "--json", "--alias", who, "--folder", (data / who).string()});
    auto listening = nextEvent(*own, "listening");
    return listening ? listening->get("fingerprint").str() : std::string();
  }

  // A file by its path, or a text.
  Ended send(int host, const std::string& who, const std::string& path, const std::string& text = "") {
    std::vector<std::string> arguments = {"send", "--json", "--alias", who};
    if (!text.empty()) arguments.insert(arguments.end(), {"--text", text});
    arguments.push_back(target);
    if (text.empty()) arguments.push_back(path);
    return runToEnd(cliInHost(host, who, std::move(arguments)), 60s);
  }

  Json floodPeer(std::vector<std::string> arguments) {
    std::vector<std::string> command = {Lab::script(), "exec",     lab->name(),  std::to_string(kStrangerHost),
                                        "python3",     kFloodPeer, arguments[0], "--to",
                                        target};
    command.insert(command.end(), arguments.begin() + 1, arguments.end());
    discovery_testing::PeerProcess peer(command);
    auto answered = peer.waitFor([](const Json& line) { return line.get("event").str() == "answered"; }, kAtOnce);
    peer.finish();
    return answered.value_or(Json());
  }

  std::unique_ptr<ScriptedHost> receiver;
  std::string target;
};

TEST_F(TrustedSenders, ATrustedDeviceIsAcceptedAndAnyOtherDeclinedAtOnceWithTheReason) {
  if (!receiver) return;
  const std::string friendPrint = fingerprintOf(kFriendHost, "Friend");
  ASSERT_EQ(friendPrint.size(), 64u);

  // Not trusted yet: declined at once, with a line here that says how to trust it.
  const fs::path file = data.write("outbox/photo.jpg", "jpeg bytes");
  Ended early = send(kFriendHost, "Friend", file.string());
  EXPECT_EQ(early.code, kExitDeclined) << early.error;
  EXPECT_LT(early.took, kAtOnce);
  // The sender says why, in the receiver's own words.
  const std::string saidWhy = std::string("Home declined: ") + ferrolan_cli::kOnlyTrustedMessage + "\n";
  EXPECT_NE(early.error.find(saidWhy), std::string::npos) << early.error;
  Ended trusted = runToEnd(cliInHost(kReceiverHost, "home", {"trust", "add", friendPrint}));
  EXPECT_EQ(trusted.code, 0) << trusted.error;

  Ended sent = send(kFriendHost, "Friend", file.string());
  EXPECT_EQ(sent.code, 0) << sent.error;
  EXPECT_EQ(testing_support::TempFolder::read(data / "inbox" / "photo.jpg"), "jpeg bytes");
  auto outcome = nextEvent(*receiver, "outcome");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->get("kind").str(), "done");
  Ended texted = send(kFriendHost, "Friend", "", "from a friend");
  EXPECT_EQ(texted.code, 0) << texted.error;
  auto text = nextEvent(*receiver, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get("text").str(), "from a friend");

  // A device of its own, never trusted: declined at once, files and texts alike.
  const std::string strangerPrint = fingerprintOf(kStrangerHost, "Stranger");
  for (const std::string& text : {std::string(), std::string("let me in")}) {
    Ended declined = send(kStrangerHost, "Stranger", file.string(), text);
    EXPECT_EQ(declined.code, kExitDeclined) << declined.error;
    EXPECT_LT(declined.took, kAtOnce);
    EXPECT_NE(declined.error.find(saidWhy), std::string::npos) << declined.error;
  }
  EXPECT_TRUE(receiver->waitForStandardError("declined a transfer from Stranger (fingerprint " +
                                                 strangerPrint.substr(0, 8) +
                                                 "): not a trusted device; \"ferrolan-cli "
                                                 "trust add " +
                                                 strangerPrint + "\" trusts it",
                                             10s))
      << receiver->standardError();
  EXPECT_TRUE(
      receiver->waitForStandardError("declined a text from Stranger (fingerprint " + strangerPrint.substr(0, 8), 10s))
      << receiver->standardError();

  // The reason reaches the sender in the answer's message.
  const Json own = floodPeer({"request", "--alias", "Stranger"});
  EXPECT_EQ(own.get("status").number, 403) << own.dump();
  EXPECT_EQ(own.get("message").str(), ferrolan_cli::kOnlyTrustedMessage);
}

TEST_F(TrustedSenders, ACopyOfTheTrustedDevicesNameAndFingerprintIsDeclined) {
  if (!receiver) return;
  const std::string friendPrint = fingerprintOf(kFriendHost, "Friend");
  ASSERT_EQ(friendPrint.size(), 64u);
  ASSERT_EQ(runToEnd(cliInHost(kReceiverHost, "home", {"trust", "add", friendPrint})).code, 0);

  // Its own certificate under the trusted one's claim: the certificate decides.
  const Json ownCertificate = floodPeer({"request", "--alias", "Friend", "--claim", friendPrint});
  EXPECT_EQ(ownCertificate.get("status").number, 403) << ownCertificate.dump();
  const Json ownCertificateText =
      floodPeer({"text", "--certified", "--alias", "Friend", "--claim", friendPrint, "--text", "copied"});
  EXPECT_EQ(ownCertificateText.get("status").number, 403) << ownCertificateText.dump();
  // No certificate at all: nothing proves the claim.
  const Json none = floodPeer({"text", "--alias", "Friend", "--fingerprint", friendPrint, "--text", "copied"});
  EXPECT_EQ(none.get("status").number, 403) << none.dump();
  EXPECT_EQ(none.get("message").str(), ferrolan_cli::kOnlyTrustedMessage);
  EXPECT_TRUE(receiver->waitForStandardError("declined a text from Friend at " + lab->address(kStrangerHost) +
                                                 " (claims fingerprint " + friendPrint.substr(0, 8) +
                                                 "): it showed no certificate",
                                             10s))
      << receiver->standardError();

  // Nothing of theirs was shown or saved; the trusted device itself still gets through.
  Ended texted = send(kFriendHost, "Friend", "", "the real one");
  EXPECT_EQ(texted.code, 0) << texted.error;
  auto text = nextEvent(*receiver, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get("text").str(), "the real one");
  EXPECT_FALSE(fs::exists(data / "inbox" / "photo.jpg"));
}

// Each decline is a line on standard error, where a service's journal keeps it; the
// per-address limits do not bound a flood from many addresses, so the lines are bounded.
TEST_F(TrustedSenders, AFloodOfUntrustedOffersFromManyAddressesIsToldInBoundedLines) {
  if (!receiver) return;
  constexpr int kOffers = 14;
  discovery_testing::PeerProcess flood({Lab::script(), "exec", lab->name(), std::to_string(kStrangerHost), "python3",
                                        kFloodPeer, "texts", "--to", target, "--own", lab->address(kStrangerHost),
                                        "--count", std::to_string(kOffers)});
  flood.finish();
  int declined = 0;
  for (const Json& line : flood.lines()) declined += line.get("status").number == 403;
  EXPECT_EQ(declined, kOffers);
  ::kill(receiver->pid(), SIGINT);
  EXPECT_EQ(receiver->waitExit(), 0);
  const std::string error = receiver->finalStandardError(2s);
  std::size_t told = 0;
  for (std::size_t at = 0; (at = error.find("declined a text from Hostile at ", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, ferrolan_cli::QuietedLines::kMostLines) << error;
  EXPECT_NE(error.find("declined 4 more requests within a minute, not listed one by one"), std::string::npos) << error;
}

}  // namespace trusted_senders
