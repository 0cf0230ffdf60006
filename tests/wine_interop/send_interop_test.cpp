// A whole send from the Windows build run under Wine (tools/send_probe: the engine's send
// job, file collection and upload source over Schannel) to "ferrolan-cli receive" of
// this machine over loopback: the request, the uploads and the files byte for byte under
// their names, and a text. Without the probe or Wine the tests skip.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/wine_interop/wine_programs.h"
#include "tools/scripted_host/scripted_host.h"

namespace {

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::fileStreams;
using wine_testing::kWine;
using wine_testing::kWineGuardMs;

const std::string kReceiver = FERROLAN_BINARY_DIR "/ferrolan-cli";

fs::path probeProgram() { return wine_testing::windowsProgram("tools/send_probe", "send_probe"); }

// Bytes of every value in no pattern, so that a piece lost, doubled or moved shows.
std::string variedBytes(std::size_t size) {
  std::mt19937 generator(20261218);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

class SendInterop : public testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = wine_testing::wineUnavailable(probeProgram());
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    testing_support::ProgramOptions options;
    options.arguments = {"receive",   "--accept",    "--folder",  inbox_.string(),
                         "--address", "127.0.0.1/8", "--reserve", "0"};
    options.environment = {"XDG_DATA_HOME=" + (folder_ / "share").string(), "FERROLAN_INTERFACES="};
    fs::create_directories(inbox_);
    receiver_ = std::make_unique<testing_support::ScriptedHost>(kReceiver, options);
    ASSERT_TRUE(receiver_->started()) << receiver_->startError();
    auto listening = nextEvent("listening");
    ASSERT_TRUE(listening) << receiver_->standardError();
    port_ = static_cast<int>(listening->get("port").number);
    fingerprint_ = listening->get("fingerprint").str();
    ASSERT_NE(port_, 0);
    ASSERT_EQ(fingerprint_.size(), 64u);
  }

  void TearDown() override {
    if (!receiver_) return;
    ::kill(receiver_->pid(), SIGTERM);
    EXPECT_TRUE(nextEvent("stopped"));
    EXPECT_EQ(receiver_->waitExit(), 0) << receiver_->standardError();
  }

  // Runs the probe against the receiver with what it is to send; its exit code.
  int runProbe(const std::vector<std::string>& what) {
    std::vector<std::string> arguments = {kWine, probeProgram().string(), "127.0.0.1", std::to_string(port_),
                                          fingerprint_};
    arguments.insert(arguments.end(), what.begin(), what.end());
    ChildProcess probe(fileStreams(arguments, "/dev/null", output_));
    if (!probe.started()) return -1;
    return probe.wait(std::chrono::seconds(kWineGuardMs / 1000)).value_or(-1);
  }

  // The receiver's next line whose "event" is the one asked for; other events are skipped.
  std::optional<base::Json> nextEvent(const std::string& event) {
    while (auto line = receiver_->readLine()) {
      auto json = base::Json::parse(*line);
      if (!json) {
        ADD_FAILURE() << "not a JSON line: " << *line;
        return std::nullopt;
      }
      if (json->get("event").str() == event) return json;
    }
    return std::nullopt;
  }

  // What the probe printed, cut short for failure messages.
  std::string probeOutput() const { return testing_support::TempFolder::read(output_).substr(0, 2000); }

  testing_support::TempFolder folder_;
  fs::path inbox_ = folder_ / "inbox";
  fs::path output_ = folder_ / "probe.txt";
  std::unique_ptr<testing_support::ScriptedHost> receiver_;
  int port_ = 0;
  std::string fingerprint_;
};

// A file with a name beyond ASCII and a folder holding a few MiB: the folder walk, the
// upload source's pieces and Schannel's records all take part.
TEST_F(SendInterop, FilesAndAFolderArriveWholeUnderTheirNames) {
  const std::string note = "notiz ü 数据.txt";
  const std::string noteText = "a short note\n";
  const std::string payload = variedBytes(3 * 1024 * 1024 + 12345);
  testing_support::TempFolder outgoing;
  const fs::path notePath = outgoing.write(note, noteText);
  outgoing.write("Ordner/payload.bin", payload);
  const std::uint64_t total = noteText.size() + payload.size();

  const int exitCode = runProbe({wine_testing::windowsPath(notePath), wine_testing::windowsPath(outgoing / "Ordner")});
  auto lines = wine_testing::probeLines(output_);
  EXPECT_EQ(exitCode, 0) << probeOutput();
  const std::string size = std::to_string(total);
  EXPECT_EQ(lines["outcome"], "sent files 2 bytes " + size + " sent " + size) << probeOutput();
  ASSERT_EQ(lines["own"].size(), 64u) << probeOutput();

  auto request = nextEvent("request");
  ASSERT_TRUE(request) << receiver_->standardError();
  EXPECT_TRUE(request->get("verified").boolean);
  EXPECT_EQ(request->get("sender").get("fingerprint").str(), lines["own"]);
  EXPECT_EQ(request->get("sender").get("deviceModel").str(), "Windows");
  std::set<std::string> names;
  for (const base::Json& file : request->get("files").items()) names.insert(file.get("fileName").str());
  EXPECT_EQ(names, (std::set<std::string>{note, "Ordner/payload.bin"}));

  auto outcome = nextEvent("outcome");
  ASSERT_TRUE(outcome) << receiver_->standardError();
  EXPECT_EQ(outcome->get("kind").str(), "done");
  EXPECT_EQ(outcome->get("bytes").number, static_cast<double>(total));
  EXPECT_EQ(outcome->get("missing").number, 0);
  EXPECT_EQ(outcome->get("files").items().size(), 2u);
  EXPECT_EQ(testing_support::TempFolder::read(inbox_ / note), noteText);
  EXPECT_TRUE(testing_support::TempFolder::read(inbox_ / "Ordner" / "payload.bin") == payload)
      << "the payload arrived changed";
}

TEST_F(SendInterop, TextArrivesAsAMessage) {
  const std::string text = "Grüße aus Windows, 数据";
  EXPECT_EQ(runProbe({"--text", text}), 0) << probeOutput();
  auto lines = wine_testing::probeLines(output_);
  EXPECT_EQ(lines["outcome"].rfind("textDelivered files 1 ", 0), 0u) << probeOutput();
  auto message = nextEvent("text");
  ASSERT_TRUE(message) << receiver_->standardError();
  EXPECT_EQ(message->get("text").str(), text);
  EXPECT_EQ(message->get("sender").get("fingerprint").str(), lines["own"]);
}

}  // namespace
