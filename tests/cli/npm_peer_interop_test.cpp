// Interoperability with a LocalSend peer we did not write: the npm package
// "localsend" 0.1.2, installed by tools/npm-peer/install.sh into build/npm-peer and run
// as a black box. It serves plain HTTP only and announces itself with "protocol":
// "http". Every peer (theirs and ours) runs inside a host of a network lab
// (tools/netns-lab), since both announce by multicast; nothing runs in the machine's
// own network namespace. The tests skip when the lab cannot be made here or the
// package is not installed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/security/hash.h"
#include "base/json.h"
#include "tests/engine/discovery/lab.h"
#include "tests/engine/discovery/peer_process.h"
#include "tests/support/temp_folder.h"
#include "tools/scripted_host/scripted_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using discovery_testing::PeerProcess;
using testing_support::Lab;
using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

constexpr std::uint64_t kMiB = 1024 * 1024;
const std::string kNpmPeer = FERROLAN_SOURCE_DIR "/build/npm-peer/node_modules/.bin/localsend";
const std::string kCliProgram = FERROLAN_BINARY_DIR "/ferrolan-cli";
const std::string kDiscoveryPeerProgram = FERROLAN_BINARY_DIR "/tools/discovery_peer/discovery_peer";
constexpr int kNpmHost = 1;
constexpr int kOurReceiverHost = 2;
constexpr int kOtherDeviceHost = 3;
// A host that has not announced itself before its search: the npm peer may pass over
// announcements from an address it answered a moment ago.
constexpr int kNpmSearchingHost = 4;

// Our identities are made once per test program (RSA keys take a moment).
const testing_support::TempFolder& identities() {
  static auto* folder = new testing_support::TempFolder;
  return *folder;
}

// A folder in memory (/dev/shm) when there is one: the files here are large.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / "npm_peer_XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }
  bool made() const { return !path_.empty(); }

 private:
  fs::path path_;
};

// Writes size pseudo-random bytes (incompressible, different per seed) and gives
// their SHA-256.
std::string writeRandomFile(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  std::ofstream out(path, std::ios::binary);
  localsend::Sha256 hash;
  std::vector<std::uint64_t> block(kMiB / sizeof(std::uint64_t));
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::uint64_t written = 0; written < size; written += kMiB) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kMiB, size - written));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
    hash.add(block.data(), piece);
  }
  return hash.hex();
}

std::string hashOfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing " + path.string() + ")";
  localsend::Sha256 hash;
  std::vector<char> buffer(kMiB);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    hash.add(buffer.data(), static_cast<std::uint64_t>(in.gcount()));
  return hash.hex();
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The next line of the program's output that satisfies the condition.
std::optional<std::string> waitForLine(ScriptedHost& program, const std::function<bool(const std::string&)>& wanted,
                                       std::chrono::milliseconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = program.readLine(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (!line) return std::nullopt;
    if (wanted(*line)) return line;
  }
  return std::nullopt;
}

std::optional<Json> waitForEvent(ScriptedHost& program, const std::string& event, std::chrono::milliseconds guard) {
  std::optional<Json> found;
  waitForLine(
      program,
      [&](const std::string& line) {
        auto json = Json::parse(line);
        if (!json || json->get("event").str() != event) return false;
        found = *json;
        return true;
      },
      guard);
  return found;
}

class NpmPeerInterop : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason = Lab::skipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    if (!fs::exists(kNpmPeer))
      GTEST_SKIP() << "the npm package localsend 0.1.2 is not installed (tools/npm-peer/install.sh)";
    ASSERT_TRUE(fs::exists(kCliProgram) && fs::exists(kDiscoveryPeerProgram))
        << "build ferrolan-cli and discovery_peer first";
    ASSERT_TRUE(scratch.made());
    lab = std::make_unique<Lab>(4);
    ASSERT_TRUE(lab->made()) << "the lab could not be made";
    fs::create_directories(npmInbox);
    fs::create_directories(ourInbox);
  }

  // A program run in a lab host; our programs keep their identity in the shared folder.
  std::unique_ptr<ScriptedHost> runInHost(int host, std::vector<std::string> command) {
    ProgramOptions options;
    options.arguments = {"exec", lab->name(), std::to_string(host)};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    options.environment = {"XDG_DATA_HOME=" + (identities() / "share").string()};
    return std::make_unique<ScriptedHost>(Lab::script(), options);
  }

  // The npm receiver in its host, accepting everything into npmInbox; gives its
  // fingerprint once it runs (empty when it did not come up). Only --verbose makes it
  // print its own description.
  std::string startNpmReceiver() {
    npmReceiver = runInHost(kNpmHost, {kNpmPeer, "receive", "--autoAccept", "--saveDir", npmInbox.string(), "--port",
                                       "53317", "--alias", "npm-peer", "--verbose"});
    std::string fingerprint;
    bool running = waitForLine(
                       *npmReceiver,
                       [&](const std::string& line) {
                         // Its start-up description, printed as "  fingerprint: '...',".
                         auto at = line.find("fingerprint: '");
                         if (at != std::string::npos) fingerprint = line.substr(at + 14, 64);
                         return line.find("Receiver is running") != std::string::npos;
                       },
                       30s)
                       .has_value();
    EXPECT_TRUE(running) << "the npm receiver did not start: " << npmReceiver->standardError();
    EXPECT_EQ(fingerprint.size(), 64u);
    return running ? fingerprint : std::string();
  }

  // "ferrolan-cli send" from our host to the npm receiver: exit code and outcome line.
  std::pair<int, Json> sendFromOurHost(std::vector<std::string> what) {
    std::vector<std::string> command = {kCliProgram, "send", "--alias", "ferrolan", lab->address(kNpmHost)};
    command.insert(command.end(), what.begin(), what.end());
    auto sender = runInHost(kOurReceiverHost, command);
    auto outcome = waitForEvent(*sender, "outcome", 60s);
    auto code = sender->waitExit(10s);
    lastError = sender->finalStandardError(2s);
    return {code.value_or(-1), outcome.value_or(Json())};
  }

  ScratchFolder scratch;
  std::unique_ptr<Lab> lab;
  fs::path npmInbox = scratch / "npm-inbox";
  fs::path ourInbox = scratch / "our-inbox";
  std::unique_ptr<ScriptedHost> npmReceiver;
  std::string lastError;
};

TEST_F(NpmPeerInterop, OurDiscoveryAndTheNpmPeerFindEachOther) {
  std::string npmFingerprint = startNpmReceiver();
  ASSERT_FALSE(npmFingerprint.empty());
  PeerProcess ours({Lab::script(), "exec", lab->name(), std::to_string(kOurReceiverHost), "env",
                    "XDG_DATA_HOME=" + (identities() / "share").string(), kDiscoveryPeerProgram, "--data",
                    (identities() / "discovery").string(), "--alias", "Ferrolan lab peer"});
  ASSERT_TRUE(ours.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s))
      << "our discovery did not start";
  ours.command("search");

  // It announces "http" and answers our announcement; either way our table holds it
  // with the address it has in the lab, reachable over plain HTTP.
  auto found = ours.waitFor(
      [&](const Json& line) {
        if (line.get("event").str() != "table") return false;
        for (const Json& device : line.get("devices").items())
          if (lower(device.get("fingerprint").str()) == lower(npmFingerprint)) return true;
        return false;
      },
      10s);
  ASSERT_TRUE(found) << "our discovery never held the npm peer";
  for (const Json& device : found->get("devices").items()) {
    if (lower(device.get("fingerprint").str()) != lower(npmFingerprint)) continue;
    EXPECT_EQ(device.get("address").str(), lab->address(kNpmHost));
    EXPECT_EQ(device.get("alias").str(), "npm-peer");
    EXPECT_EQ(device.get("protocol").str(), "http");
    EXPECT_EQ(device.get("port").number, 53317);
  }
  // The npm peer tells of every device it learns from our announcements.
  EXPECT_TRUE(waitForLine(
      *npmReceiver,
      [](const std::string& line) { return line.find("Device discovered: Ferrolan lab peer") != std::string::npos; },
      10s))
      << "the npm peer never found ours: " << npmReceiver->standardError();
  EXPECT_EQ(ours.finish(), 0) << "our discovery did not stop cleanly";
}

// Our receiver announces itself when it starts listening and takes the registrations
// that answer it, so the npm peer learns of it from the announcement (not only from
// a scan), with another device on the network as well; and a send finds the npm peer
// by its name.
TEST_F(NpmPeerInterop, TheNpmPeerSeesOurReceiverAndWeFindItByName) {
  ASSERT_FALSE(startNpmReceiver().empty());
  PeerProcess other({Lab::script(), "exec", lab->name(), std::to_string(kOtherDeviceHost), "env",
                     "XDG_DATA_HOME=" + (scratch / "other").string(), kDiscoveryPeerProgram, "--data",
                     (scratch / "other-device").string(), "--alias", "Other Device"});
  ASSERT_TRUE(other.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s))
      << "the other device did not start";
  ProgramOptions options;
  options.arguments = {"exec",        lab->name(), std::to_string(kOurReceiverHost),
                       kCliProgram,   "receive",   "--accept",
                       "--json",      "--folder",  ourInbox.string(),
                       "--reserve",   "0",         "--alias",
                       "Lab Receiver"};
  options.environment = {"XDG_DATA_HOME=" + (scratch / "receiver").string()};
  ScriptedHost receiver(Lab::script(), options);
  ASSERT_TRUE(waitForEvent(receiver, "listening", 60s)) << receiver.standardError();

  EXPECT_TRUE(waitForLine(
      *npmReceiver,
      [](const std::string& line) { return line.find("Device discovered: Lab Receiver") != std::string::npos; }, 10s))
      << "the npm peer never heard our receiver announce itself";
  auto registered = waitForLine(
      receiver,
      [](const std::string& line) {
        auto json = Json::parse(line);
        return json && json->get("event").str() == "registered" && json->get("sender").get("alias").str() == "npm-peer";
      },
      10s);
  ASSERT_TRUE(registered) << "the npm peer did not register with our receiver";
  EXPECT_NE(registered->find(lab->address(kNpmHost)), std::string::npos) << *registered;

  // And we find the npm peer by its name to send to it.
  auto sender = runInHost(kNpmSearchingHost, {kCliProgram, "send", "--json", "NPM-PEER", "--text", "found by name"});
  auto outcome = waitForEvent(*sender, "outcome", 30s);
  EXPECT_EQ(sender->waitExit(10s), 0) << sender->finalStandardError(2s);
  ASSERT_TRUE(outcome) << sender->standardError();
  EXPECT_EQ(outcome->get("kind").str(), "textDelivered");
  EXPECT_EQ(outcome->get("device").str(), "npm-peer");
  EXPECT_EQ(other.finish(), 0);
}

TEST_F(NpmPeerInterop, OurSenderDeliversAHundredMebibyteFileAndATextOverPlainHttp) {
  const fs::path file = scratch / "hundred.bin";
  const std::string sent = writeRandomFile(file, 100 * kMiB, 1);
  ASSERT_FALSE(startNpmReceiver().empty());

  auto [code, outcome] = sendFromOurHost({file.string()});
  EXPECT_EQ(code, 0) << lastError;
  EXPECT_EQ(outcome.get("kind").str(), "sent") << outcome.dump();
  EXPECT_EQ(outcome.get("device").str(), "npm-peer");
  EXPECT_EQ(outcome.get("files").number, 1);
  EXPECT_EQ(outcome.get("bytes").number, static_cast<double>(100 * kMiB));
  EXPECT_EQ(hashOfFile(npmInbox / "hundred.bin"), sent);

  const std::string text = "Grüße from the lab, line one\nand line two";
  auto [textCode, textOutcome] = sendFromOurHost({"--text", text});
  EXPECT_EQ(textCode, 0) << lastError;
  EXPECT_EQ(textOutcome.get("kind").str(), "textDelivered") << textOutcome.dump();
  EXPECT_TRUE(textOutcome.get("text").boolean);
  // The npm receiver keeps a text message as a file of its own in its folder, which it
  // may finish writing after it answered; the deadline only guards against a hang.
  bool textArrived = false;
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!textArrived && std::chrono::steady_clock::now() < giveUp) {
    for (const auto& entry : fs::directory_iterator(npmInbox))
      if (entry.path().filename() != "hundred.bin" && testing_support::TempFolder::read(entry.path()) == text)
        textArrived = true;
    if (!textArrived) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(textArrived) << "no file in the npm receiver's folder holds the text";
}

TEST_F(NpmPeerInterop, TheNpmSenderDeliversAFortyMebibyteFileToOurHttpsReceiver) {
  const fs::path file = scratch / "forty.bin";
  const std::string sent = writeRandomFile(file, 40 * kMiB, 2);
  auto receiver = runInHost(kOurReceiverHost, {kCliProgram, "receive", "--accept", "--folder", ourInbox.string(),
                                               "--reserve", "0", "--alias", "ferrolan"});
  auto listening = waitForEvent(*receiver, "listening", 60s);
  ASSERT_TRUE(listening) << "our receiver did not start: " << receiver->standardError();
  ASSERT_EQ(listening->get("port").number, 53317);

  auto sender = runInHost(kNpmHost, {kNpmPeer, "send", "--port", "53317", "--protocol", "https",
                                     lab->address(kOurReceiverHost), file.string()});
  auto request = waitForEvent(*receiver, "request", 30s);
  ASSERT_TRUE(request) << "the npm sender never asked: " << sender->standardError();
  EXPECT_EQ(request->get("files").items().size(), 1u);
  EXPECT_EQ(request->get("totalSize").number, static_cast<double>(40 * kMiB));
  auto outcome = waitForEvent(*receiver, "outcome", 30s);
  ASSERT_TRUE(outcome) << "the upload never ended: " << sender->standardError();
  EXPECT_EQ(outcome->get("kind").str(), "done") << outcome->dump();
  EXPECT_EQ(sender->waitExit(10s), 0) << sender->standardError();
  EXPECT_EQ(hashOfFile(ourInbox / "forty.bin"), sent);
}

}  // namespace
