// The plug-in's actions end to end: the real ferrolan in lab host 1, driven as the
// launcher drives it (queries, then actions on the rows it showed), and ferrolan-cli in
// host 2 as the device nearby, receiving or sending.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/plugin/ferrolan_runner.h"
#include "tests/plugin/plugin_lab.h"
#include "tests/support/temp_folder.h"

namespace plugin_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Json;
using testing_support::ScriptedHost;

constexpr int kPluginHost = 1;
constexpr int kPeerHost = 2;

bool hasPartialFile(const fs::path& folder) {
  // The directory iterator throws on a missing folder, and a folder never made holds no partial
  // file.
  if (!fs::exists(folder)) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(".rdpart")) return true;
  }
  return false;
}

class ActionsInLab : public PluginLab {
 protected:
  void SetUp() override { makeLab(2, "10.213.23"); }

  // With the default settings it receives on the lab network; it returns once it listens,
  // so a sender started next finds it.
  void startPlugin(Json settings = Json()) {
    // Settings left out mean the ones for receiving; this is noted before they are filled in,
    // because the wait below depends on it.
    const bool receiving = settings.isNull();
    if (receiving) settings = Json::makeObject({{"folder", inbox.string()}, {"networks", "all"}});
    plugin = runInHost(kPluginHost, {kFerrolan});
    ASSERT_TRUE(plugin->writeLine(initializeLine(settings, (scratch / "data").string())));
    // "initialize" has the id 1, so its answer is awaited before any query is sent.
    ASSERT_TRUE(waitForAnswer(*plugin, 1).has_value());
    // With settings of the test's own the plug-in may not receive at all, so waiting for the log
    // line could fail a correct start.
    if (receiving) {
      ASSERT_TRUE(plugin->waitForStandardError("localsend info: receiving on 1 network(s), port 53317\n"))
          << plugin->standardError();
    }
  }

  // ferrolan-cli receive in the peer host; waits until it listens.
  void startPeer(std::vector<std::string> extra = {}) {
    std::vector<std::string> command = {kCli, "receive", "--folder", peerInbox.string(), "--alias", "Peer"};
    // The extra options come last, after those each peer has.
    command.insert(command.end(), extra.begin(), extra.end());
    peer = runInHost(kPeerHost, command);
    ASSERT_TRUE(waitForLine(*peer, [](const std::string& line) {
      return line.find(R"("event":"listening")") != std::string::npos;
    })) << peer->standardError();
  }

  // Sends one query and gives its rows. Without an answer in time the result is a null Json, which
  // the callers see as no rows.
  Json query(const std::string& text) {
    const int id = nextId++;
    EXPECT_TRUE(plugin->writeLine(queryLine(id, text)));
    return waitForAnswer(*plugin, id).value_or(Json()).get("items");
  }

  // Asks until a row whose id begins with prefix (and whose title with titlePrefix)
  // shows; the launcher re-asks too.
  std::optional<Json> waitForRow(const std::string& text, const std::string& prefix,
                                 std::chrono::seconds patience = 20s, const std::string& titlePrefix = "") {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      Json rows = query(text);
      for (const Json& row : rows.items()) {
        // rfind from position 0 tests only the beginning of the string; an empty titlePrefix fits
        // every title.
        if (row.get("id").str().rfind(prefix, 0) == 0 && row.get("title").str().rfind(titlePrefix, 0) == 0) {
          return row;
        }
      }
      std::this_thread::sleep_for(300ms);
    }
    return std::nullopt;
  }

  // Runs an action as a key press would: the whole row goes back as item, with an empty trigger.
  // No answer and an answer without effects both give an empty list, so tests check for that
  // before they index it.
  std::vector<Json> act(const std::string& action, const Json& item, const std::string& text = "") {
    const int id = nextId++;
    Json params = Json::makeObject({{"action", action}, {"text", text}, {"item", item}, {"trigger", ""}});
    EXPECT_TRUE(plugin->writeLine(
        Json::makeObject({{"jsonrpc", "2.0"}, {"id", id}, {"method", "action"}, {"params", params}}).dump()));
    std::optional<Json> answer = waitForAnswer(*plugin, id);
    return answer ? answer->get("effects").items() : std::vector<Json>{};
  }

  static std::string firstType(const std::vector<Json>& effects) {
    return effects.empty() ? std::string() : effects[0].get("type").str();
  }

  std::unique_ptr<ScriptedHost> plugin;
  std::unique_ptr<ScriptedHost> peer;
  // scratch belongs to the base class, so it exists when these paths are made from it.
  fs::path inbox = scratch / "inbox";
  fs::path peerInbox = scratch / "peer-inbox";
  // Starts above the ids that are written by hand, 1 for "initialize" and 5 for the files action,
  // so an answer cannot be taken for another one's.
  int nextId = 10;
};

TEST_F(ActionsInLab, SendsATypedTextThenChosenFilesThenSendsAgain) {
  startPlugin();
  // --accept lets the peer take what comes without asking anyone.
  startPeer({"--accept"});
  std::optional<Json> device = waitForRow("hello peer", "dev-");
  ASSERT_TRUE(device.has_value()) << plugin->standardError();
  EXPECT_EQ(device->get("title").str(), "Send the text \"hello peer\" to Peer");
  // hide is the answer to the action, not proof of delivery; the peer's output and the plug-in's
  // log show that below.
  EXPECT_EQ(firstType(act("send", *device, "hello peer")), "hide");
  EXPECT_TRUE(waitForLine(*peer, [](const std::string& line) {
    return line.find(R"("event":"text")") != std::string::npos && line.find("hello peer") != std::string::npos;
  }));
  // A typed text is logged as a send of 1 file. Its end is awaited here so that the next send does
  // not start while this one runs.
  EXPECT_TRUE(plugin->waitForStandardError("send ended: kind 1, 1 file(s)"));

  const fs::path file = scratch.write("outbox/report.txt", "quarterly numbers");
  base::Json files =
      Json::makeObject({{"trigger", "files"}, {"action", "files"}, {"files", Json(Json::Array{Json(file.string())})}});
  // Written by hand rather than through act(), which has no files parameter and sends an item.
  ASSERT_TRUE(plugin->writeLine(
      Json::makeObject({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "action"}, {"params", files}}).dump()));
  ASSERT_TRUE(waitForAnswer(*plugin, 5).has_value());
  // The query is empty, yet the row offers to send report.txt: the plug-in keeps the chosen files
  // from the action before.
  device = waitForRow("", "dev-");
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->get("title").str(), "Send report.txt to Peer");
  EXPECT_EQ(firstType(act("send", *device)), "hide");
  // The file is read only after the send ended, when its content is complete.
  EXPECT_TRUE(plugin->waitForStandardError("send ended: kind 0, 1 file(s)")) << plugin->standardError();
  EXPECT_EQ(testing_support::TempFolder::read(peerInbox / "report.txt"), "quarterly numbers");
  // A send that went drops the chosen files: the device row asks for something to send.
  device = waitForRow("", "dev-", 20s, "Peer");
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->get("title").str(), "Peer");

  std::optional<Json> sent = waitForRow("", "sent");
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->get("title").str(), "Peer took 1 file");
  // The sent row is enough to repeat the send, although the chosen files were dropped before.
  EXPECT_EQ(firstType(act("resend", *sent)), "hide");
  // The second copy arrives under a numbered name.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The log already holds a line for an ended send, so the test watches for the new file instead.
  while (!fs::exists(peerInbox / "report (1).txt") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(testing_support::TempFolder::read(peerInbox / "report (1).txt"), "quarterly numbers");
}

TEST_F(ActionsInLab, AcceptsAndDeclinesRequestsThroughTheirRows) {
  startPlugin();
  const fs::path file = scratch.write("outbox/photo.jpg", "jpeg bytes");
  // Runs beside the test: the sender stays waiting until the request is answered through its row.
  auto sender = runInHost(kPeerHost, {kCli, "send", "--alias", "Phone", lab->address(kPluginHost), file.string()});
  std::optional<Json> request = waitForRow("", "req-");
  ASSERT_TRUE(request.has_value()) << plugin->standardError();
  // The size is that of the content: "jpeg bytes" is 10 bytes, hence "10 B".
  EXPECT_EQ(request->get("title").str(), "Receive 1 file from Phone · 10 B");
  // The subtitle tells how long the request waits before it is declined by itself.
  EXPECT_NE(request->get("subtitle").str().find("declined in "), std::string::npos);
  std::vector<Json> effects = act("accept", *request);
  EXPECT_EQ(effects.back().get("type").str(), "keep");
  // The sender's exit comes first, so that the received file is complete when it is read.
  EXPECT_EQ(sender->waitExit(30s), 0) << sender->standardError();
  EXPECT_EQ(testing_support::TempFolder::read(inbox / "photo.jpg"), "jpeg bytes");
  // The status row stands at the bottom of the idle view.
  Json rows = query("");
  ASSERT_FALSE(rows.items().empty());
  EXPECT_EQ(rows.items().back().get("id").str(), "status");

  // A second request from the same sender, declined this time.
  auto second = runInHost(kPeerHost, {kCli, "send", "--alias", "Phone", lab->address(kPluginHost), file.string()});
  // The first request was answered and its row is gone, so the prefix can only find the new one.
  request = waitForRow("", "req-");
  ASSERT_TRUE(request.has_value());
  effects = act("decline", *request);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects[0].get("text").str(), "Declined");
  // The sender has an exit code of its own for a declined request, which scripts can tell from
  // success.
  EXPECT_EQ(second->waitExit(30s), 12);
  // Answering the same request again finds it no longer waiting.
  effects = act("accept", *request);
  EXPECT_EQ(effects[0].get("text").str(), "That request is no longer waiting");
}

TEST_F(ActionsInLab, CancelsARunningSendAndARunningReceiveWithoutLeavingPartialFiles) {
  startPlugin();
  startPeer({"--accept"});
  // Big enough to be running when the cancel comes.
  const fs::path big = scratch / "outbox" / "big.bin";
  fs::create_directories(big.parent_path());
  scratch.write("outbox/big.bin", "");
  // 3ull << 30 is 3,221,225,472 bytes, or 3 GiB; a plain int could not hold it. Growing the empty
  // file writes no data, so where the file system supports sparse files it takes hardly any disk
  // space.
  fs::resize_file(big, 3ull << 30);
  // This time without an "action": the trigger alone marks the files.
  base::Json files = Json::makeObject({{"trigger", "files"}, {"files", Json(Json::Array{Json(big.string())})}});
  ASSERT_TRUE(plugin->writeLine(
      Json::makeObject({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "action"}, {"params", files}}).dump()));
  ASSERT_TRUE(waitForAnswer(*plugin, 5).has_value());
  std::optional<Json> device = waitForRow("", "dev-");
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(firstType(act("send", *device)), "hide");
  // Cancelled once the upload runs, so the receiver has a session to end.
  std::optional<Json> sending = waitForRow("", "send", 20s, "Sending to Peer");
  ASSERT_TRUE(sending.has_value());
  std::vector<Json> effects = act("cancelSend", *sending);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects[0].get("text").str(), "Cancelled");
  EXPECT_TRUE(plugin->waitForStandardError("send ended: kind 10")) << plugin->standardError();
  // The peer deals with the end in its own time, so its outcome is awaited before its folder is
  // looked at.
  std::optional<std::string> ended = waitForLine(
      *peer, [](const std::string& line) { return line.find(R"("event":"outcome")") != std::string::npos; });
  EXPECT_TRUE(ended.has_value()) << peer->standardError() << plugin->standardError();
  // The cut upload or the cancel request ends it there, whichever comes first.
  EXPECT_EQ(ended.value_or("").find(R"("kind":"done")"), std::string::npos) << ended.value_or("");
  EXPECT_FALSE(hasPartialFile(peerInbox));
  EXPECT_FALSE(fs::exists(peerInbox / "big.bin"));

  // The same file the other way round: now the plug-in receives and the peer's program sends.
  auto sender = runInHost(kPeerHost, {kCli, "send", lab->address(kPluginHost), big.string()});
  std::optional<Json> request = waitForRow("", "req-");
  ASSERT_TRUE(request.has_value());
  act("accept", *request);
  std::optional<Json> receiving = waitForRow("", "recv");
  ASSERT_TRUE(receiving.has_value());
  effects = act("cancelReceive", *receiving);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects[0].get("text").str(), "Cancelled; partial files were deleted");
  // A sender that did not exit within 30 s counts as 0 here and fails the check, just as one that
  // reported success would.
  EXPECT_NE(sender->waitExit(30s).value_or(0), 0);
  // The log line comes first, so the inbox is checked only after the receive ended.
  EXPECT_TRUE(plugin->waitForStandardError("receive ended: kind 4"));
  EXPECT_FALSE(hasPartialFile(inbox));
  EXPECT_FALSE(fs::exists(inbox / "big.bin"));
}

TEST_F(ActionsInLab, ShutdownEndsTheProgramPromptlyWhileAReceiveRuns) {
  startPlugin();
  const fs::path big = scratch / "outbox" / "big.bin";
  scratch.write("outbox/big.bin", "");
  fs::resize_file(big, 3ull << 30);
  auto sender = runInHost(kPeerHost, {kCli, "send", lab->address(kPluginHost), big.string()});
  std::optional<Json> request = waitForRow("", "req-");
  ASSERT_TRUE(request.has_value());
  act("accept", *request);
  // The transfer must be under way, or the shutdown would have nothing to break off.
  ASSERT_TRUE(waitForRow("", "recv").has_value());

  const auto asked = std::chrono::steady_clock::now();
  // The answer to shutdown is awaited before the input is closed, so the plug-in is seen to answer
  // while a receive runs and then to exit with 0.
  ASSERT_TRUE(plugin->writeLine(R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})"));
  EXPECT_TRUE(waitForAnswer(*plugin, 99).has_value());
  plugin->closeInput();
  EXPECT_EQ(plugin->waitExit(10s), 0);
  // Generous for a loaded machine; the receiver's own waits are 500 ms and 2 s at most.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  // The cut transfer must reach the sender as a failure, not as a file that arrived.
  EXPECT_NE(sender->waitExit(30s).value_or(0), 0);
  EXPECT_FALSE(hasPartialFile(inbox));
  EXPECT_FALSE(fs::exists(inbox / "big.bin"));
}

TEST_F(ActionsInLab, AskedForAPinTheTypedOneIsSent) {
  startPlugin();
  startPeer({"--accept", "--pin", "4711"});
  std::optional<Json> device = waitForRow("secret", "dev-");
  ASSERT_TRUE(device.has_value());
  // The action ends with hide before the peer has asked for anything; the PIN request shows up
  // later as a row of the running send.
  EXPECT_EQ(firstType(act("send", *device, "secret")), "hide");
  std::optional<Json> pinRow = waitForRow("", "send", 20s, "Peer wants a PIN");
  ASSERT_TRUE(pinRow.has_value());
  // Blanks alone count as no PIN: the plug-in asks for one and the send goes on waiting, as the
  // next call shows.
  std::vector<Json> effects = act("pin", *pinRow, "   ");
  EXPECT_EQ(effects.at(0).get("text").str(), "Type the PIN after ls first");
  // The blanks around the PIN are cut off, since the peer takes it. The setQuery effect then
  // clears it from the typed text.
  effects = act("pin", *pinRow, " 4711 ");
  EXPECT_EQ(effects.at(0).dump(), R"({"text":"ls ","type":"setQuery"})");
  // No second send action was needed: the waiting send goes on with the PIN and delivers the text.
  EXPECT_TRUE(waitForLine(*peer, [](const std::string& line) {
    return line.find(R"("event":"text")") != std::string::npos && line.find("secret") != std::string::npos;
  }));
}

TEST_F(ActionsInLab, AllowingAPublicNetworkStartsReceivingAndForgettingItStops) {
  // Without "networks": "all" a network of unknown category needs the user's allowance.
  startPlugin(Json::makeObject({{"folder", inbox.string()}}));
  std::optional<Json> hint = waitForRow("", "hint-public");
  ASSERT_TRUE(hint.has_value()) << plugin->standardError();
  EXPECT_EQ(hint->get("title").str(), "This PC cannot receive files here yet");
  const std::string network = hint->get("data").get("network").str();
  // An empty name would make the search in networks.json below succeed on any content.
  ASSERT_FALSE(network.empty());
  std::vector<Json> effects = act("allowNetwork", *hint);
  EXPECT_EQ(effects.at(0).get("text").str(), "Receiving on this network now; other public networks still ask");
  // The answer waits up to 2 s for the network pass, so its fresh rows normally show the
  // change already; a loaded machine may need the next query. Either way the status row
  // offers to forget the network.
  const std::vector<Json>& fresh = effects.at(1).get("items").items();
  std::optional<Json> status;
  // The status row is the last one of the idle view, so only the end of the list is checked; the
  // row is copied out.
  if (!fresh.empty() && fresh.back().get("id").str() == "status") status = fresh.back();
  if (!status) status = waitForRow("", "status");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->get("data").get("network").str(), network);
  // The allowance is written to the data folder, not just held in memory.
  EXPECT_NE(testing_support::TempFolder::read(scratch / "data" / "networks.json").find(network), std::string::npos);
  EXPECT_TRUE(plugin->waitForStandardError("receiving on 1 network(s)"));

  // Replaces the list that fresh refers to, so fresh must not be read from here on; status is a
  // copy and stays good.
  effects = act("forgetNetwork", *status);
  EXPECT_EQ(effects.at(0).get("text").str(), "Not receiving on this network any more");
  EXPECT_EQ(testing_support::TempFolder::read(scratch / "data" / "networks.json"), R"({"allowed":[]})");
  // As with allowing, the answer's own rows may still be the old ones, and then a later query has
  // to show the hint.
  if (effects.at(1).get("items").items().at(0).get("id").str() != "hint-public") {
    EXPECT_TRUE(waitForRow("", "hint-public").has_value());
  }
  // The log confirms that receiving really stopped and not only the rows changed.
  EXPECT_TRUE(plugin->waitForStandardError("receiving on 0 network(s)"));
}

}  // namespace
}  // namespace plugin_testing
