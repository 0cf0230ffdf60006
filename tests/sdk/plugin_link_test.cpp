// The JSON-RPC link end to end: the test plug-in program (tools/test_plugin) runs as a
// child with pipes, as under the launcher, and every line it writes is checked byte
// for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "tools/scripted_host/scripted_host.h"

namespace {

using base::Json;
using testing_support::ScriptedHost;

// Talks to a fresh child process in each test: request lines go to its standard input, and the
// lines it writes back are compared in order. ask sends one line and takes one line, so a request
// that causes more output needs further readLine calls before the next request, or the answers
// shift. Where standard error matters, endAndCollectErrors closes the input, checks that the child
// ended well with nothing left to read, and returns the diagnostics. The shutdown tests leave the
// input open instead, because there the child must end by itself.
const char kTestPlugin[] = FERROLAN_BINARY_DIR "/tools/test_plugin/test_plugin";
// How long endAndCollectErrors waits for a line that should not come.
constexpr std::chrono::milliseconds kQuiet{200};

class PluginLink : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with a child
  // that did not start.
  void SetUp() override { ASSERT_TRUE(host.started()) << host.startError() << " (build the target test_plugin)"; }

  // Writes one request line and gives the next output line ("" when none came).
  std::string ask(std::string_view line) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that gives one.
    EXPECT_TRUE(host.writeLine(line));
    std::optional<std::string> answer = host.readLine();
    EXPECT_TRUE(answer.has_value()) << "no answer to " << line;
    return answer.value_or("");
  }

  Json askJson(std::string_view line) {
    std::string answer = ask(line);
    std::optional<Json> parsed = Json::parse(answer);
    EXPECT_TRUE(parsed.has_value()) << answer;
    // A line that is not JSON is recorded as a failure, and the caller gets a null value.
    return parsed.value_or(Json());
  }

  // Ends the child by closing its input and gives what it wrote on standard error.
  std::string endAndCollectErrors() {
    // The order matters. The closed input ends the child's loop, and the exit is awaited before
    // looking for leftovers, so output written late is seen too. readLine would find a further
    // whole line and pendingOutput any bytes that remain. Standard error is taken last, when the
    // child can add nothing more.
    host.closeInput();
    EXPECT_EQ(host.waitExit(), 0);
    EXPECT_EQ(host.readLine(kQuiet), std::nullopt) << "unexpected output line";
    EXPECT_EQ(host.pendingOutput(), "");
    return host.finalStandardError();
  }

  // The test framework builds a new fixture for each test, so each one starts its own child and no
  // state such as the locale carries over.
  ScriptedHost host{kTestPlugin};
};

TEST_F(PluginLink, AnswersAreByteExactLinesAndCarryTheIdOfAnyKind) {
  struct Case {
    const char* request;
    const char* answer;  // nullptr: no line is written
  };
  // The id comes back as it was sent, be it a number, a string or an object, though an object's
  // members come out sorted. An unknown method with a null id or none gets no line, while a query
  // without an id is answered with "id":null. Method names are matched with case, so "Query" is
  // unknown. For "cancel" and "settingsChanged" the only line is the test plug-in's own
  // notification. Entries of "files" that are not strings become "" and keep their place.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":"seven","method":"Query"})",
       R"({"error":{"code":-32601,"message":"Method not found: Query"},"id":"seven","jsonrpc":"2.0"})"},
      {R"({"id":{"b":[1,true],"a":-0.5},"method":""})",
       R"({"error":{"code":-32601,"message":"Method not found: "},"id":{"a":-0.5,"b":[1,true]},"jsonrpc":"2.0"})"},
      {R"({"id":null,"method":"nope"})", nullptr},
      {R"({"method":"nope","params":{}})", nullptr},
      {R"({"id":3,"method":"cancel","params":{"queryId":3}})",
       R"({"jsonrpc":"2.0","method":"test/cancel","params":{"queryId":3}})"},
      {R"({"id":4,"method":"settingsChanged","params":{"settings":{"pin":"1"}}})",
       R"({"jsonrpc":"2.0","method":"test/settingsChanged","params":{"settings":{"pin":"1"}}})"},
      {R"({"method":"query","params":{"text":"no id"}})",
       R"({"id":null,"jsonrpc":"2.0","result":{"items":[{"data":{"command":"","filters":{},"keyword":"","limit":200,"match":[],"queryId":0,"raw":"","text":"no id","trigger":""},"id":"echo","title":"echo"}]}})"},
      {R"({"id":[2.5],"method":"action","params":{"item":{"title":"T","copy":"C"}}})",
       R"({"id":[2.5],"jsonrpc":"2.0","result":{"effects":[{"text":"C","type":"copy"},{"text":"已复制","type":"notify"},{"type":"hide"}]}})"},
      {R"({"id":5,"method":"action","params":{"item":{"title":"T","copy":5}}})",
       R"({"id":5,"jsonrpc":"2.0","result":{"effects":[{"text":"T","type":"copy"},{"text":"已复制","type":"notify"},{"type":"hide"}]}})"},
      {R"({"id":6,"method":"action","params":{"command":"c","action":"echo","text":"t","trigger":"files","files":["/a",2],"item":{"data":[1]}}})",
       R"({"id":6,"jsonrpc":"2.0","result":{"effects":[{"action":"echo","command":"c","files":["/a",""],"item":{"data":[1]},"text":"t","trigger":"files"}]}})"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host.writeLine(c.request));
    // A row without an answer reads nothing and so costs no waiting. A line written by mistake
    // would be taken by the next row's readLine and fail there.
    if (c.answer) {
      EXPECT_EQ(host.readLine().value_or("<none>"), c.answer) << c.request;
    }
  }
  EXPECT_EQ(endAndCollectErrors(), "");
}

TEST_F(PluginLink, InitializeIsAnsweredBeforeInitializedRunsAndStoresWhatTheHostGave) {
  EXPECT_EQ(
      ask(R"({"id":1,"method":"initialize","params":{"settings":{"alias":"x"},"locale":"en","theme":"dark","pluginDir":"/p","dataDir":"/d"}})"),
      R"({"id":1,"jsonrpc":"2.0","result":{"name":"Test Plugin","protocolVersion":"1"}})");
  // This line comes second: the host has its answer before the plug-in's initialized hook writes
  // anything.
  EXPECT_EQ(
      host.readLine().value_or(""),
      R"({"jsonrpc":"2.0","method":"test/initialized","params":{"dataDir":"/d","locale":"en","pluginDir":"/p","settings":{"alias":"x"},"theme":"dark"}})");
  // The locale chooses the wording of the base action.
  EXPECT_EQ(
      ask(R"({"id":2,"method":"action","params":{"item":{"title":"T"}}})"),
      R"({"id":2,"jsonrpc":"2.0","result":{"effects":[{"text":"T","type":"copy"},{"text":"Copied","type":"notify"},{"type":"hide"}]}})");
  // A second initialize without those members empties them.
  ask(R"({"id":3,"method":"initialize","params":{"locale":5}})");
  // Values from the first initialize do not survive: members that are absent become empty, or null
  // for settings. The locale 5 is not a string and counts as absent.
  EXPECT_EQ(
      host.readLine().value_or(""),
      R"({"jsonrpc":"2.0","method":"test/initialized","params":{"dataDir":"","locale":"","pluginDir":"","settings":null,"theme":""}})");
  EXPECT_EQ(endAndCollectErrors(), "");
}

TEST_F(PluginLink, QueryParametersAreReadAsTheHostMeantThem) {
  struct Case {
    const char* params;
    const char* data;  // what the plug-in's query was given
  };
  // Numbers are cut towards zero: 5.9 gives 5 and -7.5 gives -7. Those out of range stop at the
  // limit, so 1e300 becomes 2147483647 for limit, and -1e300 becomes the lowest 64-bit value for
  // queryId, printed in floating-point form. Strings are not converted: "5" leaves limit at its
  // default of 200 and "12" leaves queryId at 0. An entry of "match" that is not a string becomes
  // "", so the others keep their positions.
  const Case cases[] = {
      {R"({"limit":5.9,"queryId":42.9})",
       R"({"command":"","filters":{},"keyword":"","limit":5,"match":[],"queryId":42,"raw":"","text":"","trigger":""})"},
      {R"({"limit":-3.7,"queryId":"12"})",
       R"({"command":"","filters":{},"keyword":"","limit":-3,"match":[],"queryId":0,"raw":"","text":"","trigger":""})"},
      {R"({"limit":"5","queryId":-7.5,"filters":[1]})",
       R"({"command":"","filters":{},"keyword":"","limit":200,"match":[],"queryId":-7,"raw":"","text":"","trigger":""})"},
      {R"({"limit":1e300,"queryId":-1e300})",
       R"({"command":"","filters":{},"keyword":"","limit":2147483647,"match":[],"queryId":-9.2233720368547758e+18,"raw":"","text":"","trigger":""})"},
      {R"({"command":"c","trigger":"ls","keyword":"k","text":"t x","raw":"ls t x","match":["a",1,"b"],"filters":{"f":true}})",
       R"({"command":"c","filters":{"f":true},"keyword":"k","limit":200,"match":["a","","b"],"queryId":0,"raw":"ls t x","text":"t x","trigger":"ls"})"},
      {R"({"command":1,"text":null,"match":"a"})",
       R"({"command":"","filters":{},"keyword":"","limit":200,"match":[],"queryId":0,"raw":"","text":"","trigger":""})"},
  };
  for (const Case& c : cases) {
    // The test plug-in answers a query with one row whose data repeats the parameters it was
    // given, and that is what gets compared.
    Json answer = askJson(std::string(R"({"id":1,"method":"query","params":)") + c.params + "}");
    EXPECT_EQ(answer.get("result").get("items").items().at(0).get("data").dump(), c.data) << c.params;
  }
}

TEST_F(PluginLink, MalformedLinesGetOneDiagnosticOnStandardErrorAndTheLoopGoesOn) {
  // 300 bytes in all, of which the diagnostic may show only the first 200.
  const std::string longLine = "x" + std::string(299, 'y');
  // The first two lines hold only white space and are skipped without a message. The other five
  // each give one diagnostic, including [1,2], null and "text", which are valid JSON but not
  // objects. They are sent in one write, so one bad line must not take the next with it.
  ASSERT_TRUE(host.write("\n   \t \r\n[1,2]\n" + longLine + "\n{\"id\":1\nnull\n\"text\"\n"));
  // A line ending in CR LF is a line like any other.
  EXPECT_EQ(ask("{\"id\":9,\"method\":\"nope\"}\r"),
            R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":9,"jsonrpc":"2.0"})");
  EXPECT_EQ(endAndCollectErrors(),
            "rendalo.h: not JSON: [1,2]\n"
            "rendalo.h: not JSON: " +
                longLine.substr(0, 200) +
                "\n"
                "rendalo.h: not JSON: {\"id\":1\n"
                "rendalo.h: not JSON: null\n"
                "rendalo.h: not JSON: \"text\"\n");
}

TEST_F(PluginLink, AnExceptionInAnOperationGivesOneDiagnosticAndInternalError) {
  // The three failing requests share the id 5 so that one expected line serves them all. The
  // exception's own text goes to standard error and not to the host.
  const char kInternalError[] = R"({"error":{"code":-32603,"message":"Internal error"},"id":5,"jsonrpc":"2.0"})";
  EXPECT_EQ(ask(R"({"id":5,"method":"query","params":{"text":"throw"}})"), kInternalError);
  EXPECT_EQ(ask(R"({"id":5,"method":"query","params":{"text":"throw-other"}})"), kInternalError);
  EXPECT_EQ(ask(R"({"id":5,"method":"action","params":{"action":"throw"}})"), kInternalError);
  // Without an id nothing is answered; the next request shows the loop went on.
  ASSERT_TRUE(host.writeLine(R"({"method":"query","params":{"text":"throw"}})"));
  EXPECT_EQ(ask(R"({"id":6,"method":"nope"})"),
            R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":6,"jsonrpc":"2.0"})");
  // Four lines for four failures: the query without an id gets no answer but is still logged.
  // "throw-other" leaves a line without a message, so the handler must also catch what carries no
  // text.
  EXPECT_EQ(endAndCollectErrors(),
            "rendalo.h: query threw: asked to throw\n"
            "rendalo.h: query threw\n"
            "rendalo.h: action threw: action refused\n"
            "rendalo.h: query threw: asked to throw\n");
}

TEST_F(PluginLink, HooksThatThrowAfterTheAnswerAreNotAnsweredTwice) {
  EXPECT_EQ(ask(R"({"id":1,"method":"initialize","params":{"settings":{"throwIn":"initialized"}}})"),
            R"({"id":1,"jsonrpc":"2.0","result":{"name":"Test Plugin","protocolVersion":"1"}})");
  // The hook reports what it was given before it throws, so this line arrives even though the hook
  // fails.
  EXPECT_EQ(
      host.readLine().value_or(""),
      R"({"jsonrpc":"2.0","method":"test/initialized","params":{"dataDir":"","locale":"","pluginDir":"","settings":{"throwIn":"initialized"},"theme":""}})");
  // "cancel" and "settingsChanged" never answer, but a failure with an id still gets one.
  EXPECT_EQ(ask(R"({"id":2,"method":"settingsChanged","params":{"settings":{"throwIn":"settingsChanged"}}})"),
            R"({"jsonrpc":"2.0","method":"test/settingsChanged","params":{"settings":{"throwIn":"settingsChanged"}}})");
  // No answer had been sent for id 2, so the error reply is the first and only one. After
  // initialize the answer was already out, and a second reply with id 1 would appear in place of
  // the settingsChanged line.
  EXPECT_EQ(host.readLine().value_or(""),
            R"({"error":{"code":-32603,"message":"Internal error"},"id":2,"jsonrpc":"2.0"})");
  // The diagnostic names the request that was being handled, so a failure in the initialized hook
  // is listed under "initialize".
  EXPECT_EQ(endAndCollectErrors(),
            "rendalo.h: initialize threw: initialized failed\n"
            "rendalo.h: settingsChanged threw: settingsChanged failed\n");
}

TEST_F(PluginLink, ShutdownAnswersAfterItsHookAndStopsReading) {
  // The query behind "shutdown" arrives in the same read and must not be handled.
  ASSERT_TRUE(host.write("{\"id\":9,\"method\":\"shutdown\"}\n{\"id\":10,\"method\":\"query\"}\n"));
  // The hook's own line comes before the answer, so the plug-in can finish its work before the
  // host learns that the shutdown is done.
  EXPECT_EQ(host.readLine().value_or(""), R"({"jsonrpc":"2.0","method":"test/shutdown","params":{}})");
  EXPECT_EQ(host.readLine().value_or(""), R"({"id":9,"jsonrpc":"2.0","result":{}})");
  // Nothing follows: an answer to id 10 would show up here.
  EXPECT_EQ(host.readLine(), std::nullopt);
  // The input is still open at this point, so the child ends because of the request and not
  // because its input ran out.
  EXPECT_EQ(host.waitExit(), 0);
  EXPECT_EQ(host.finalStandardError(), "");
}

TEST_F(PluginLink, ShutdownThatThrowsStillAnswersWithAnEmptyResultAndEnds) {
  // Only sets up the failure: the settings tell the test plug-in which hook has to throw.
  ask(R"({"id":1,"method":"initialize","params":{"settings":{"throwIn":"shutdown"}}})");
  host.readLine();  // test/initialized
  ASSERT_TRUE(host.write("{\"id\":\"bye\",\"method\":\"shutdown\"}\n{\"id\":10,\"method\":\"query\"}\n"));
  EXPECT_EQ(host.readLine().value_or(""), R"({"jsonrpc":"2.0","method":"test/shutdown","params":{}})");
  // The same empty result as in a clean shutdown, not an internal error; the failure is seen only
  // on standard error. The exit code stays 0 too.
  EXPECT_EQ(host.readLine().value_or(""), R"({"id":"bye","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(host.readLine(), std::nullopt);
  EXPECT_EQ(host.waitExit(), 0);
  EXPECT_EQ(host.finalStandardError(), "rendalo.h: shutdown threw: shutdown failed\n");
}

TEST_F(PluginLink, EndOfInputEndsTheLoopWithCodeZeroAndDropsAnUnfinishedLine) {
  // A complete request but without its line end. Only a line end makes it a request, so it must be
  // neither answered nor reported.
  ASSERT_TRUE(host.write(R"({"id":1,"method":"nope"})"));
  EXPECT_EQ(endAndCollectErrors(), "");
}

TEST_F(PluginLink, LongLinesAndManyLinesInOneReadAreAllHandledInOrder) {
  // Well beyond one 16 KiB read, and a UTF-8 character split across reads.
  std::string text(100000, 'q');
  // Three letters give way to the three bytes of one character, so the text stays 100000 bytes
  // long.
  text.replace(16380, 3, "\xE4\xB8\xAD");
  Json longAnswer = askJson(R"({"id":1,"method":"query","params":{"text":")" + text + "\"}}");
  EXPECT_EQ(longAnswer.get("result").get("items").items().at(0).get("data").get("text").str(), text);

  // All 500 requests are joined and sent in one write, before the first answer is read. The child
  // therefore has to find many line ends in what it reads and carry an unfinished line over to the
  // next read.
  std::string batch;
  for (int i = 0; i < 500; ++i) batch += R"({"id":)" + std::to_string(i) + R"(,"method":"query"})" + "\n";
  ASSERT_TRUE(host.write(batch));
  for (int i = 0; i < 500; ++i) {
    Json answer = Json::parse(host.readLine().value_or("")).value_or(Json());
    // The ids must come back as 0, 1, 2 and so on. ASSERT stops at the first gap, since one lost
    // answer would shift all that follow.
    ASSERT_EQ(answer.get("id").number, i);
  }
  EXPECT_EQ(endAndCollectErrors(), "");
}

TEST_F(PluginLink, NotificationsAreByteExact) {
  // The three numbers are the threads, the messages from each and the bytes of each text, so this
  // gives one refresh and one notification with "aaa". With a single thread their order is fixed
  // and can be compared.
  EXPECT_EQ(ask(R"({"id":1,"method":"query","params":{"text":"flood 1 1 3"}})"),
            R"({"jsonrpc":"2.0","method":"rendalo/refresh","params":{}})");
  EXPECT_EQ(
      host.readLine().value_or(""),
      R"({"jsonrpc":"2.0","method":"rendalo/notify","params":{"click":[{"type":"hide"}],"text":"aaa","title":"flood 0","toast":true}})");
  // The answer to the query comes after the messages that were sent while it ran.
  EXPECT_EQ(host.readLine().value_or(""), R"({"id":1,"jsonrpc":"2.0","result":{"items":[]}})");
}

// Messages far larger than a pipe's atomic write, sent from four threads at once, must
// still arrive as whole lines: the output lock keeps each one together.
TEST_F(PluginLink, RefreshAndNotifyFromManyThreadsGiveWholeLines) {
  // These constants must agree with the numbers in the "flood 4 10 70000" request, which is
  // written out by hand.
  constexpr int kThreads = 4, kMessages = 10;
  constexpr std::size_t kTextBytes = 70000;
  ASSERT_TRUE(host.writeLine(R"({"id":1,"method":"query","params":{"text":"flood 4 10 70000"}})"));
  // Lines from different threads may come in any order, so they are counted by title and not
  // compared in sequence.
  std::map<std::string, int> notifiesByTitle;
  int refreshes = 0;
  // Each message is a refresh and a notification, so 4 threads with 10 messages give 80 lines.
  for (int i = 0; i < kThreads * kMessages * 2; ++i) {
    std::optional<std::string> line = host.readLine();
    ASSERT_TRUE(line.has_value()) << "after " << i << " lines";
    if (*line == R"({"jsonrpc":"2.0","method":"rendalo/refresh","params":{}})") {
      ++refreshes;
      continue;
    }
    std::optional<Json> message = Json::parse(*line);
    ASSERT_TRUE(message.has_value()) << "a broken line of " << line->size() << " bytes";
    const Json& params = message->get("params");
    ASSERT_EQ(message->get("method").str(), "rendalo/notify");
    const std::string& title = params.get("title").str();
    // Each thread fills its texts with one letter, taken from the digit that ends its title:
    // "flood 2" goes with "c". Bytes of another thread inside a text would break the comparison
    // even if the line were still valid JSON.
    char letter = static_cast<char>('a' + (title.back() - '0'));
    EXPECT_EQ(params.get("text").str(), std::string(kTextBytes, letter));
    ++notifiesByTitle[title];
  }
  EXPECT_EQ(refreshes, kThreads * kMessages);
  // Each thread must account for exactly its own 10 messages. A bare total would not notice one
  // thread's loss made up by another's repeat.
  EXPECT_EQ(notifiesByTitle,
            (std::map<std::string, int>{
                {"flood 0", kMessages}, {"flood 1", kMessages}, {"flood 2", kMessages}, {"flood 3", kMessages}}));
  // The query's answer is the 81st line, so it is written only after all the threads' messages.
  EXPECT_EQ(host.readLine().value_or(""), R"({"id":1,"jsonrpc":"2.0","result":{"items":[]}})");
}

}  // namespace
