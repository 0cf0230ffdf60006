// "ferrolan-cli discover" and "ferrolan-cli send NAME" on a host where another
// program already holds 53317, in a network lab (tools/netns-lab): the search holds
// a port of its own and announces that one, so the devices that answer it by
// registering reach the search and not the other program; an offer made to that
// port is declined with 403 and a line on standard error, and nothing is written.
// Skips when no lab can be made here; the npm peer's case also when its package is
// not installed (tools/npm-peer/install.sh).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

const std::string kDiscoveryPeer = FERROLAN_BINARY_DIR "/tools/discovery_peer/discovery_peer";
const std::string kNpmPeer = FERROLAN_SOURCE_DIR "/build/npm-peer/node_modules/.bin/localsend";
constexpr int kSearchingHost = 1;  // a receiver of ours holds 53317 here
constexpr int kPeerHost = 2;
constexpr int kWatcherHost = 3;

// A device we did not write, as a hostile one would act: it offers a text and then a
// file to the given HTTPS port without a client certificate, under an alias that
// carries an escape sequence, and prints each answer as "STATUS MESSAGE" (a file
// offer that is taken after all is uploaded).
constexpr const char* kHostileOffers = R"(
import http.client, json, ssl, sys
host, port, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
info = {"alias": "Hostile\u001b[2J", "version": "2.1", "deviceModel": "x", "deviceType": "desktop",
        "fingerprint": "ab" * 32, "port": 53317, "protocol": "https", "download": False}
def offer(files):
    connection = http.client.HTTPSConnection(host, port, context=context, timeout=10)
    connection.request("POST", "/api/localsend/v2/prepare-upload", json.dumps({"info": info, "files": files}),
                       {"Content-Type": "application/json"})
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    answer_body = json.loads(body) if body else {}
    print(answer.status, answer_body.get("message", ""), flush=True)
    return answer.status, answer_body
def upload(session, file_id, token):
    connection = http.client.HTTPSConnection(host, port, context=context, timeout=10)
    query = "sessionId=%s&fileId=%s&token=%s" % (session, file_id, token)
    connection.request("POST", "/api/localsend/v2/upload?" + query, b"12345")
    print(connection.getresponse().status, "upload", flush=True)
offer({"t1": {"id": "t1", "fileName": "note.txt", "size": 5, "fileType": "text/plain", "preview": "hello"}})
status, answer_body = offer({"f1": {"id": "f1", "fileName": name, "size": 5, "fileType": "application/octet-stream"}})
if status == 200:  # taken after all: the file goes too, so a wrong "yes" leaves a trace
    upload(answer_body["sessionId"], "f1", answer_body["files"]["f1"])
)";

class SearchPort : public cli_testing::CliLab {
 protected:
  void SetUp() override {
    if (!makeLab(3, "10.213.23")) return;
    ASSERT_TRUE(fs::exists(kDiscoveryPeer)) << "build discovery_peer first";
  }

  // A program in a lab host, each host with an identity of its own.
  std::unique_ptr<ScriptedHost> runInHost(int host, std::vector<std::string> command) {
    return inHost(host, "host" + std::to_string(host), std::move(command));
  }
  std::unique_ptr<ScriptedHost> runCli(int host, std::vector<std::string> arguments) {
    return cliInHost(host, "host" + std::to_string(host), std::move(arguments));
  }

  // "ferrolan-cli receive" in the host on the given port; checks it got that port.
  std::unique_ptr<ScriptedHost> startReceiver(int host, const std::string& alias, const std::string& port) {
    std::unique_ptr<ScriptedHost> receiver;
    auto listening = CliLab::startReceiver(host, "host" + std::to_string(host), alias, &receiver, {"--port", port});
    if (listening) {
      EXPECT_EQ(listening->get("port").number, std::stod(port));
    }
    return receiver;
  }

  // The TCP ports listened on in the host, as "ADDRESS:PORT" (ss -ltn).
  std::vector<std::string> listeners(int host) {
    std::vector<std::string> found;
    std::string table = lab->run(host, "ss -ltnH");
    for (std::size_t start = 0; start < table.size();) {
      std::size_t end = table.find('\n', start);
      if (end == std::string::npos) end = table.size();
      std::vector<std::string> columns;
      std::string line = table.substr(start, end - start);
      for (std::size_t at = 0; at < line.size();) {
        std::size_t next = line.find_first_of(" \t", at);
        if (next == std::string::npos) next = line.size();
        if (next > at) columns.push_back(line.substr(at, next - at));
        at = next + 1;
      }
      if (columns.size() >= 4) found.push_back(columns[3]);
      start = end + 1;
    }
    return found;
  }

  bool listensOn(int host, const std::string& where) {
    auto list = listeners(host);
    return std::find(list.begin(), list.end(), where) != list.end();
  }
};

TEST_F(SearchPort, DiscoverAndSendBesideOurReceiverReachTheDeviceThatAnswersByRegistering) {
  auto holder = startReceiver(kSearchingHost, "Receiver A", "53317");
  // Our device on a port the search's scan (53317) never asks: only its registration
  // in answer to the search's announcement can make it known, and that registration
  // proves its certificate (verified).
  auto peer = startReceiver(kPeerHost, "Peer B", "53318");
  PeerProcess watcher({Lab::script(), "exec", lab->name(), std::to_string(kWatcherHost), "env",
                       "XDG_DATA_HOME=" + (data / "watcher").string(), kDiscoveryPeer, "--data",
                       (data / "watcher-device").string(), "--alias", "Watcher"});
  ASSERT_TRUE(watcher.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s))
      << "the watching device did not start";

  auto discover = runCli(kSearchingHost, {"discover", "--json", "--seconds", "4", "--alias", "Searcher A"});
  // The port the search announced, as the watching device heard it, is held by the
  // search on the host's address, beside the receiver's 53317.
  int announced = 0;
  ASSERT_TRUE(watcher.waitFor(
      [&](const Json& line) {
        for (const Json& device : line.get("devices").items())
          if (device.get("alias").str() == "Searcher A") announced = static_cast<int>(device.get("port").number);
        return announced != 0;
      },
      20s))
      << "the search was never heard";
  EXPECT_NE(announced, 53317);
  EXPECT_TRUE(listensOn(kSearchingHost, lab->address(kSearchingHost) + ":" + std::to_string(announced)))
      << "announced " << announced << " but the host listens on: " << testing::PrintToString(listeners(kSearchingHost));

  std::vector<Json> devices;
  while (auto line = discover->readLine(30s)) devices.push_back(Json::parse(*line).value_or(Json()));
  EXPECT_EQ(discover->waitExit(30s), 0) << discover->finalStandardError(2s);
  auto seen = std::find_if(devices.begin(), devices.end(),
                           [](const Json& device) { return device.get("alias").str() == "Peer B"; });
  ASSERT_NE(seen, devices.end()) << "Peer B was not listed; " << discover->finalStandardError(2s);
  EXPECT_EQ(seen->get("address").str(), lab->address(kPeerHost));
  EXPECT_EQ(seen->get("port").number, 53318);
  EXPECT_TRUE(seen->get("verified").boolean);

  // A send by name from the same host finds it the same way and delivers.
  auto send = runCli(kSearchingHost, {"send", "--json", "Peer B", "--text", "hi"});
  auto outcome = nextEvent(*send, "outcome");
  EXPECT_EQ(send->waitExit(30s), 0) << send->finalStandardError(2s);
  ASSERT_TRUE(outcome) << send->finalStandardError(2s);
  EXPECT_EQ(outcome->get("kind").str(), "textDelivered");
  auto text = nextEvent(*peer, "text");
  ASSERT_TRUE(text) << peer->standardError();
  EXPECT_EQ(text->get("text").str(), "hi");
  EXPECT_EQ(watcher.finish(), 0);
}

TEST_F(SearchPort, AnOfferToTheSearchPortIsDeclinedWithALineAndNothingIsWritten) {
  const std::string fileName = "offered-" + std::to_string(::getpid()) + ".bin";
  const fs::path script = data.write("hostile.py", kHostileOffers);
  auto discover = runCli(kSearchingHost, {"discover", "--json", "--seconds", "60"});
  const std::string held = lab->address(kSearchingHost) + ":53317";
  const auto guard = std::chrono::steady_clock::now() + 30s;
  while (!listensOn(kSearchingHost, held) && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(listensOn(kSearchingHost, held)) << discover->standardError();

  int status = -1;
  std::string answers = lab->run(
      kPeerHost, "python3 " + script.string() + " " + lab->address(kSearchingHost) + " 53317 " + fileName, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answers, "403 Rejected\n403 Rejected\n");

  const std::string from = "(" + lab->address(kPeerHost) + "): this command does not receive; use ferrolan-cli receive";
  EXPECT_TRUE(discover->waitForStandardError("declined a transfer from Hostile", 10s)) << discover->standardError();
  ::kill(discover->pid(), SIGINT);
  EXPECT_EQ(discover->waitExit(30s), 0);
  const std::string error = discover->finalStandardError(2s);
  EXPECT_NE(error.find("declined a text from Hostile"), std::string::npos) << error;
  // One line for each offer, each naming where it came from.
  std::size_t lines = 0;
  for (std::size_t at = error.find(from); at != std::string::npos; at = error.find(from, at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << error;
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << "the alias's escape reached standard error raw";

  // Nothing was made where this command could write: its data folder, and the
  // folder its receiver names (the offered name is flat, so it would lie right there).
  std::error_code ignored;
  for (auto entry = fs::recursive_directory_iterator(data.path(), ignored); entry != fs::recursive_directory_iterator();
       entry.increment(ignored))
    EXPECT_EQ(entry->path().filename().string().find(fileName), std::string::npos) << entry->path();
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored))
    EXPECT_EQ(entry.path().filename().string().find(fileName), std::string::npos) << entry.path();
}

// Another program holds every port from 53317 to 53320: the search announces none
// and scans nobody (either would name a port that is not its own), says so, and
// still lists a device that announces itself meanwhile.
TEST_F(SearchPort, WithNoPortToHoldTheSearchOnlyListensAndSaysWhy) {
  const fs::path script = data.write("hold_ports.py", R"(
import socket, sys
held = []
for port in range(53317, 53321):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", port))
    listener.listen()
    held.append(listener)
print("holding", flush=True)
sys.stdin.read()
)");
  auto holder = runInHost(kSearchingHost, {"python3", script.string()});
  ASSERT_EQ(holder->readLine(30s).value_or(""), "holding") << holder->standardError();
  PeerProcess watcher({Lab::script(), "exec", lab->name(), std::to_string(kWatcherHost), "env",
                       "XDG_DATA_HOME=" + (data / "watcher").string(), kDiscoveryPeer, "--data",
                       (data / "watcher-device").string(), "--alias", "Watcher"});
  ASSERT_TRUE(watcher.waitFor([](const Json& line) { return line.get("event").str() == "ready"; }, 60s))
      << "the watching device did not start";

  auto discover = runCli(kSearchingHost, {"discover", "--json", "--seconds", "3", "--alias", "Searcher A"});
  ASSERT_TRUE(discover->waitForStandardError("no port from 53317 to 53320 could be had", 30s))
      << discover->standardError();
  watcher.command("announce");
  std::vector<std::string> aliases;
  while (auto line = discover->readLine(30s)) aliases.push_back(Json::parse(*line).value_or(Json()).get("alias").str());
  EXPECT_EQ(discover->waitExit(30s), 0) << discover->finalStandardError(2s);
  EXPECT_EQ(aliases, std::vector<std::string>{"Watcher"}) << discover->finalStandardError(2s);
  for (const Json& line : watcher.lines())
    for (const Json& device : line.get("devices").items())
      EXPECT_NE(device.get("alias").str(), "Searcher A") << "the search made itself known with a port it does not hold";
  EXPECT_EQ(watcher.finish(), 0);
  holder->closeInput();
}

// The npm peer serves plain HTTP only, so no scan (HTTPS) finds it: it is known only
// from its registration in answer to the search, which must reach the search.
TEST_F(SearchPort, DiscoverAndSendBesideOurReceiverReachTheNpmPeer) {
  if (!fs::exists(kNpmPeer))
    GTEST_SKIP() << "the npm package localsend 0.1.2 is not installed (tools/npm-peer/install.sh)";
  auto holder = startReceiver(kSearchingHost, "Receiver A", "53317");
  fs::create_directories(data / "npm-inbox");
  auto npm = runInHost(kPeerHost, {kNpmPeer, "receive", "--autoAccept", "--saveDir", (data / "npm-inbox").string(),
                                   "--port", "53317", "--alias", "npm-peer"});
  bool running = false;
  while (auto line = npm->readLine(30s))
    if ((running = line->find("Receiver is running") != std::string::npos)) break;
  ASSERT_TRUE(running) << "the npm receiver did not start: " << npm->standardError();

  // The npm peer answers the search by registering; on a loaded machine node may take
  // several seconds to do so, so the search listens long enough for it.
  auto discover = runCli(kSearchingHost, {"discover", "--json", "--seconds", "12"});
  std::vector<std::string> lines;
  while (auto line = discover->readLine(30s)) lines.push_back(*line);
  EXPECT_EQ(discover->waitExit(30s), 0) << discover->finalStandardError(2s);
  bool listed = false;
  for (const std::string& line : lines) {
    auto device = Json::parse(line);
    if (device && device->get("alias").str() == "npm-peer") {
      listed = true;
      EXPECT_EQ(device->get("address").str(), lab->address(kPeerHost));
    }
  }
  EXPECT_TRUE(listed) << "the npm peer was not listed; " << discover->finalStandardError(2s);

  auto send = runCli(kSearchingHost, {"send", "--json", "npm-peer", "--text", "hi"});
  auto outcome = nextEvent(*send, "outcome");
  EXPECT_EQ(send->waitExit(30s), 0) << send->finalStandardError(2s);
  ASSERT_TRUE(outcome) << send->finalStandardError(2s);
  EXPECT_EQ(outcome->get("kind").str(), "textDelivered");
  // The npm receiver may write its file a moment after it answered.
  bool arrived = false;
  for (const auto guard = std::chrono::steady_clock::now() + 10s; !arrived && std::chrono::steady_clock::now() < guard;
       std::this_thread::sleep_for(50ms)) {
    for (const auto& entry : fs::directory_iterator(data / "npm-inbox"))
      arrived = arrived || testing_support::TempFolder::read(entry.path()) == "hi";
  }
  EXPECT_TRUE(arrived) << "no file in the npm receiver's folder holds the text";
}

}  // namespace
