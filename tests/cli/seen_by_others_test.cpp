// "ferrolan-cli receive" as other devices see it, in a network lab (tools/netns-lab):
// a second "ferrolan-cli discover" lists it while another device answers the search
// first (so no scan runs and only an answer from our receiver can make it known), and
// "ferrolan-cli send" finds it by its name or the start of its fingerprint, refusing
// a name that several devices or none answer to. Skips when no lab can be made here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/cli/cli_lab.h"
#include "tests/engine/discovery/peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using cli_testing::nextEvent;
using discovery_testing::PeerProcess;
using testing_support::Lab;
using testing_support::ScriptedHost;

const std::string kPeerProgram = FERROLAN_BINARY_DIR "/tools/discovery_peer/discovery_peer";
constexpr int kReceiverHost = 1;
constexpr int kOtherDeviceHost = 2;
constexpr int kThirdHost = 3;
constexpr int kTwinHost = 4;

class SeenByOthers : public cli_testing::CliLab {
 protected:
  void SetUp() override {
    if (!makeLab(4, "10.213.9")) return;
    ASSERT_TRUE(fs::exists(kPeerProgram)) << "build discovery_peer first";
  }

  // Our program in a lab host, each host with an identity of its own.
  std::unique_ptr<ScriptedHost> runInHost(int host, std::vector<std::string> arguments) {
    return cliInHost(host, "host" + std::to_string(host), std::move(arguments));
  }

  // A receiver that accepts everything into inbox/hostN; its fingerprint once it listens.
  std::string startReceiver(int host, const std::string& alias, std::unique_ptr<ScriptedHost>* receiver) {
    auto listening = CliLab::startReceiver(host, "host" + std::to_string(host), alias, receiver);
    return listening ? listening->get("fingerprint").str() : std::string();
  }

  // Runs a command in the searching host to its end: exit code, output lines, errors.
  int runToEnd(std::vector<std::string> arguments, std::vector<std::string>* lines, std::string* error) {
    auto program = runInHost(kThirdHost, std::move(arguments));
    while (auto line = program->readLine(30s)) lines->push_back(*line);
    auto code = program->waitExit(30s);
    *error = program->finalStandardError(2s);
    return code.value_or(-1);
  }
};

TEST_F(SeenByOthers, ADiscoverOnAThirdHostListsOurReceiverAndASendFindsItByName) {
  std::unique_ptr<ScriptedHost> receiver;
  const std::string fingerprint = startReceiver(kReceiverHost, "Lab Receiver", &receiver);
  ASSERT_FALSE(fingerprint.empty());
  // Another device that answers every search at once, so the searcher never scans.
  PeerProcess other({Lab::script(), "exec", lab->name(), std::to_string(kOtherDeviceHost), "env",
                     "XDG_DATA_HOME=" + (data / "other").string(), kPeerProgram, "--data",
                     (data / "other-device").string(), "--alias", "Other Device"});
  ASSERT_TRUE(other.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s))
      << "the other device did not start";

  std::vector<std::string> lines;
  std::string error;
  ASSERT_EQ(runToEnd({"discover", "--json", "--seconds", "3"}, &lines, &error), 0) << error;
  std::vector<std::string> aliases;
  for (const std::string& line : lines) {
    auto device = Json::parse(line);
    ASSERT_TRUE(device) << line;
    aliases.push_back(device->get("alias").str());
    if (device->get("alias").str() != "Lab Receiver") continue;
    EXPECT_EQ(device->get("address").str(), lab->address(kReceiverHost));
    EXPECT_EQ(device->get("fingerprint").str(), fingerprint);
    EXPECT_EQ(device->get("port").number, 53317);
  }
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "Other Device"), aliases.end()) << error;
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "Lab Receiver"), aliases.end())
      << "our receiver was not seen while another device answered first; " << error;

  // A send by name (letter case aside) and by the start of the fingerprint.
  const fs::path file = data.write("outbox/photo.jpg", "not really a photo");
  lines.clear();
  EXPECT_EQ(runToEnd({"send", "--json", "lab receiver", file.string()}, &lines, &error), 0) << error;
  ASSERT_FALSE(lines.empty()) << error;
  EXPECT_EQ(Json::parse(lines.back())->get("device").str(), "Lab Receiver");
  EXPECT_EQ(testing_support::TempFolder::read(data / "inbox" / "host1" / "photo.jpg"), "not really a photo");
  lines.clear();
  EXPECT_EQ(runToEnd({"send", "--json", fingerprint.substr(0, 6), "--text", "by fingerprint"}, &lines, &error), 0)
      << error;
  auto text = nextEvent(*receiver, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get("text").str(), "by fingerprint");

  // A name that two devices answer to is refused with both named; so is one nobody has.
  std::unique_ptr<ScriptedHost> twin;
  ASSERT_FALSE(startReceiver(kTwinHost, "Lab Receiver", &twin).empty());
  lines.clear();
  EXPECT_EQ(runToEnd({"send", "Lab Receiver", "--text", "which one?"}, &lines, &error), 3);
  EXPECT_NE(error.find("\"Lab Receiver\" names 2 devices"), std::string::npos) << error;
  EXPECT_NE(error.find("at " + lab->address(kReceiverHost)), std::string::npos) << error;
  EXPECT_NE(error.find("at " + lab->address(kTwinHost)), std::string::npos) << error;
  EXPECT_EQ(runToEnd({"send", "Nobody Here", "--text", "hello?"}, &lines, &error), 3);
  EXPECT_NE(error.find("no device named \"Nobody Here\""), std::string::npos) << error;
  EXPECT_NE(error.find("\"Other Device\" at " + lab->address(kOtherDeviceHost)), std::string::npos) << error;
  EXPECT_EQ(other.finish(), 0);
}

}  // namespace
