// The real ferrolan program under a scripted host, as the launcher runs it: pipes on
// its standard streams, JSON-RPC lines in and out.
#include <gtest/gtest.h>

#include "tests/plugin/ferrolan_runner.h"
#include "tests/support/temp_folder.h"
#include "tools/scripted_host/scripted_host.h"

namespace {

// A guard against a hung program, never a measure of speed: a start that makes a new
// identity under a sanitizer on a loaded machine can take many seconds before it ends.
constexpr std::chrono::milliseconds kExitGuard(60000);

using testing_support::ProgramOptions;
using testing_support::ScriptedHost;

const char kFerrolan[] = FERROLAN_BINARY_DIR "/ferrolan";

// Nothing in these runs may reach a network, and the identity the engine makes stays in
// the test's own folder (the data folder is the program's folder when dataDir is empty).
class FerrolanProgram : public testing::Test {
 protected:
  ProgramOptions noNetwork() const {
    return ProgramOptions{.environment = {"FERROLAN_INTERFACES=", "XDG_DATA_HOME=" + scratch.path().string(),
                                          "HOME=" + scratch.path().string()}};
  }
  std::string dataDir() const { return scratch.path().string(); }

  testing_support::TempFolder scratch;
};

TEST_F(FerrolanProgram, AnswersInitializeQueryAndShutdownThenEnds) {
  ScriptedHost host(kFerrolan, noNetwork());
  ASSERT_TRUE(host.started()) << host.startError() << " (build the target ferrolan)";
  ASSERT_TRUE(host.writeLine(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"settings":{},"locale":"en","dataDir":")" + dataDir() +
      R"("}})"));
  EXPECT_EQ(host.readLine().value_or(""),
            R"({"id":1,"jsonrpc":"2.0","result":{"name":"Ferrolan","protocolVersion":"1"}})");
  // The first network pass finds no usable interface and asks for a refresh; the rows
  // then say so, with the device search below.
  ASSERT_TRUE(plugin_testing::waitForNotification(host, "rendalo/refresh").has_value());
  ASSERT_TRUE(
      host.writeLine(R"({"jsonrpc":"2.0","id":2,"method":"query","params":{"text":"","keyword":"ls","queryId":2}})"));
  EXPECT_EQ(
      plugin_testing::waitForLine(host,
                                  [](const std::string& line) { return line.find(R"("id":2)") != std::string::npos; })
          .value_or(""),
      R"({"id":2,"jsonrpc":"2.0","result":{"items":[)"
      R"({"actions":[{"id":"recheck","key":"Enter","title":"Look again"}],"icon":"glyph:U+E7BA","id":"hint-nonet",)"
      R"("subtitle":"Join a Wi-Fi or plug in a cable so that devices nearby can find this PC · Enter looks again","title":"Not connected"},)"
      R"({"actions":[{"id":"search","key":"Enter","title":"Look again"}],"icon":"glyph:U+E721","id":"search",)"
      R"("subtitle":"They need LocalSend open, on the same network as this PC · Enter looks again","title":"Looking for devices nearby…"}],)"
      R"("rerun":5}})");
  // Typed text is the payload: with no device it comes first, then the search row.
  ASSERT_TRUE(host.writeLine(
      R"({"jsonrpc":"2.0","id":3,"method":"query","params":{"text":"  hello there ","keyword":"ls","queryId":3}})"));
  std::optional<base::Json> rows = plugin_testing::waitForAnswer(host, 3);
  ASSERT_TRUE(rows.has_value());
  ASSERT_GE(rows->get("items").items().size(), 2u);
  EXPECT_EQ(
      rows->get("items").items()[0].dump(),
      R"({"actions":[{"id":"search","key":"Enter","title":"Look again"}],"icon":"glyph:U+E8A5","id":"payload",)"
      R"("subtitle":"11 characters · No device yet: Enter looks again","title":"To send: the text \"hello there\""})");
  EXPECT_EQ(rows->get("items").items()[1].get("id").str(), "search");
  // "cancel" changes nothing and is never answered.
  ASSERT_TRUE(host.writeLine(R"({"jsonrpc":"2.0","id":7,"method":"cancel","params":{"queryId":2}})"));
  ASSERT_TRUE(host.writeLine(R"({"jsonrpc":"2.0","id":4,"method":"shutdown"})"));
  EXPECT_EQ(plugin_testing::waitForLine(
                host, [](const std::string& line) { return line.find(R"("id":)") != std::string::npos; })
                .value_or(""),
            R"({"id":4,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(host.readLine(), std::nullopt);
  EXPECT_EQ(host.waitExit(kExitGuard), 0);
  EXPECT_EQ(host.finalStandardError().find("rendalo.h:"), std::string::npos);
}

TEST_F(FerrolanProgram, EndOfInputWithoutShutdownEndsWithCodeZero) {
  ScriptedHost host(kFerrolan, noNetwork());
  ASSERT_TRUE(host.started()) << host.startError();
  ASSERT_TRUE(host.writeLine(R"({"id":1,"method":"initialize","params":{"dataDir":")" + dataDir() + R"("}})"));
  ASSERT_TRUE(host.readLine().has_value());
  host.closeInput();
  EXPECT_EQ(host.waitExit(kExitGuard), 0);
}

// A launcher that stopped reading must not take the plug-in down with SIGPIPE.
TEST_F(FerrolanProgram, OutputThatNobodyReadsDoesNotEndTheProgram) {
  ProgramOptions options = noNetwork();
  options.outputClosed = true;
  ScriptedHost host(kFerrolan, options);
  ASSERT_TRUE(host.started()) << host.startError();
  ASSERT_TRUE(host.writeLine(R"({"id":1,"method":"initialize","params":{"dataDir":")" + dataDir() + R"("}})"));
  ASSERT_TRUE(host.writeLine(R"({"id":2,"method":"query","params":{}})"));
  host.closeInput();
  EXPECT_EQ(host.waitExit(kExitGuard), 0);
}

}  // namespace
