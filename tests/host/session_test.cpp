// The host's side of the link against the test plug-in (tools/test_plugin) as a real
// child process: what "initialize", "query" and "action" carry, the effects of an
// action's answer, notifications and their click, refresh, rerun, stale answers, and
// a plug-in that ends or will not end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/layout.h"
#include "host/session.h"
#include "tests/host/keys.h"
#include "tests/support/temp_folder.h"

namespace ferrolan_term {
namespace {

using namespace std::chrono_literals;
using base::Json;

// FERROLAN_BINARY_DIR has to be a string literal, because it is joined to the path as adjacent
// literals at compile time.
const std::string kTestPlugin = FERROLAN_BINARY_DIR "/tools/test_plugin/test_plugin";

// A text that does not parse marks the test as failed but does not end it: the caller goes on with
// a default Json.
Json parsed(const std::string& text) {
  std::optional<Json> json = Json::parse(text);
  EXPECT_TRUE(json.has_value()) << text;
  return json.value_or(Json());
}

// Googletest makes a new fixture for each test, so each test has its own child process, scratch
// folder and record of messages. Times are handed to the session as arguments, which lets a test
// move to a later moment without sleeping.
class HostSession : public testing::Test {
 protected:
  // Tests that need another program or files at start call start() again, which replaces the
  // session and link made here.
  void SetUp() override { start(kTestPlugin); }

  void start(const std::string& program, std::vector<std::string> files = {}) {
    std::string error;
    // The session was built on a reference to *link, so it has to go before the link is replaced.
    // seen is not cleared: what an earlier link delivered stays in it.
    session.reset();
    link = std::make_unique<Link>();
    ASSERT_TRUE(link->start({program, {}, (scratch / "term.log").string()}, &error)) << error;
    SessionSetup setup;
    setup.keyword = "ls";
    setup.locale = "en";
    setup.dataDir = (scratch / "data").string();
    setup.pluginDir = "/plugins/test";
    setup.logFile = (scratch / "term.log").string();
    setup.settings = Json::makeObject({{"networks", "all"}});
    setup.files = std::move(files);
    session = std::make_unique<Session>(*link, setup);
    session->begin();
  }

  // Hands what the plug-in writes to the session until wanted() holds.
  bool pumpUntil(const std::function<bool()>& wanted, std::chrono::milliseconds patience = 10s) {
    // Each round waits at most 20 ms for input, hands over the whole batch and only then checks
    // wanted(). A state that comes and goes within one batch is therefore not noticed.
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      link->waitForIncoming(20ms);
      for (const Incoming& message : link->take()) {
        // Recorded before the session handles it, so wanted() can look at the raw messages as well
        // as at the screen they led to.
        seen.push_back(message);
        session->onIncoming(message, Clock::now());
      }
      if (wanted()) return true;
    }
    // One last check after the deadline, which also covers a patience so short that the loop never
    // runs.
    return wanted();
  }

  // The echo row's copy of the query the plug-in answered last.
  Json echoed() {
    // Gives a default Json unless the screen has exactly one row and its id is "echo", so rows
    // shown by showRows() or an empty list do not pass for an echo.
    ScreenState state = session->screen(Clock::now());
    return state.rows.size() == 1 && state.rows[0].id == "echo" ? state.rows[0].json.get("data") : Json();
  }

  // The isString() test matters for the empty text: without an echo row there is no "text", and
  // that must not count as an echo of "".
  bool showsEchoOf(const std::string& text) {
    return echoed().get("text").isString() && echoed().get("text").str() == text;
  }

  // Shows the given rows (the test plug-in answers "rows JSON" with them).
  void showRows(const std::string& rowsJson) {
    // Escape empties the query first, so that "rows " stands at its start whatever an earlier step
    // typed.
    session->onKey(pressed(Key::Kind::escape), Clock::now());
    session->onKey(typed("rows " + rowsJson), Clock::now());
    // Rows alone would not be enough: the rows of the query before stay on the screen until the
    // new answer comes, so waiting has to be over too.
    ASSERT_TRUE(pumpUntil([&] {
      ScreenState state = session->screen(Clock::now());
      return !state.waiting && !state.rows.empty();
    }));
  }

  // One row whose Enter action answers with the given effects.
  void showEffectsRow(const std::string& effectsJson) {
    // The effects are pasted in twice, unescaped, so they must be a valid JSON array. Enter
    // answers with the copy under "effects"; Ctrl+Enter raises a notification made of "title" and
    // "text", whose click carries the copy under "click".
    showRows(R"([{"id":"fx","title":"Effects","actions":[{"id":"effects","title":"Run","key":"Enter"},)"
             R"({"id":"notify","title":"Notify","key":"Ctrl+Enter"}],)"
             R"("data":{"effects":)" +
             effectsJson + R"(,"title":"Note","text":"from the plug-in","click":)" + effectsJson + "}}]");
  }

  // Gives the first match since the fixture was made, not the latest. The pointer goes into seen,
  // so it holds only until the next pumpUntil() adds a message.
  const Incoming* notification(const std::string& method) const {
    for (const Incoming& message : seen) {
      if (message.kind == Incoming::Kind::notification && message.method == method) return &message;
    }
    return nullptr;
  }

  // The files of the latest "files" action the test plug-in echoed, as JSON; empty
  // when none came back within patience.
  std::string handedOverFiles(std::chrono::milliseconds patience = 10s) {
    std::string files;
    // The result of pumpUntil() is not needed, since an empty string already says that nothing
    // came. The scan does not stop at a match, so a later hand-over overwrites an earlier one.
    pumpUntil(
        [&] {
          for (const Incoming& message : seen) {
            const Json& effects = message.body.get("effects");
            // The order of these checks matters: items()[0] may be read only once effects is known
            // to be an array with something in it.
            if (message.kind == Incoming::Kind::answer && effects.isArray() && !effects.items().empty() &&
                effects.items()[0].get("trigger").str() == "files")
              files = effects.items()[0].get("files").dump();
          }
          return !files.empty();
        },
        patience);
    return files;
  }

  // Members are destroyed in reverse order: the session goes before the link it refers to, and the
  // scratch folder with the log and data goes after both.
  testing_support::TempFolder scratch;
  std::unique_ptr<Link> link;
  std::unique_ptr<Session> session;
  std::vector<Incoming> seen;
};

TEST_F(HostSession, InitializesWithTheLaunchersParamsThenAsksForTheIdleRows) {
  ASSERT_TRUE(pumpUntil([&] { return notification("test/initialized") && showsEchoOf(""); }));
  // The expected text is parsed and dumped again so that both sides are written the same way.
  // start() sets no theme, so "dark" comes from the session itself, and the log file is not among
  // the params.
  EXPECT_EQ(notification("test/initialized")->body.dump(),
            parsed(R"({"dataDir":")" + (scratch / "data").string() +
                   R"(","locale":"en","pluginDir":"/plugins/test","settings":{"networks":"all"},"theme":"dark"})")
                .dump());
  // The first query has the id 1, and "raw" is the keyword and a space even when nothing is typed.
  EXPECT_EQ(
      echoed().dump(),
      R"({"command":"","filters":{},"keyword":"ls","limit":200,"match":[],"queryId":1,"raw":"ls ","text":"","trigger":"ls"})");

  // Each typed key event asks its own query: "h" takes id 2 and "é中" takes id 3, which is why 3 is
  // expected below.
  session->onKey(typed("h"), Clock::now());
  session->onKey(typed("é中"), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("hé中"); }));
  EXPECT_EQ(echoed().get("raw").str(), "ls hé中");
  EXPECT_EQ(echoed().get("queryId").number, 3);
  // Backspace removes a whole character: 中 is three bytes in UTF-8, and all of them must go to
  // leave "hé".
  session->onKey(pressed(Key::Kind::backspace), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("hé"); }));
  session->onKey(pressed(Key::Kind::escape), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(""); }));
}

TEST_F(HostSession, FilesGivenAtStartAreHandedOverAsTheFilesAction) {
  start(kTestPlugin, {"/tmp/a b.txt", "/srv/中文"});
  // Points into seen. It stays valid because the pump stops as soon as it is set, and no message
  // is added after that.
  const Incoming* answer = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    for (const Incoming& message : seen) {
      if (message.kind == Incoming::Kind::answer && message.body.get("effects").isArray()) answer = &message;
    }
    return answer != nullptr;
  }));
  // No row was chosen, so "item" is null and the text is empty; the trigger "files" tells this
  // action from one run on a row.
  EXPECT_EQ(
      answer->body.get("effects").dump(),
      R"([{"action":"files","command":"","files":["/tmp/a b.txt","/srv/中文"],"item":null,"text":"","trigger":"files"}])");
}

TEST_F(HostSession, APasteKeepsItsLineBreaksInTheQuery) {
  session->onKey(typed("say:"), Clock::now());
  // The line break goes in as \r and is expected as \n, both in the text and in "raw".
  session->onKey({Key::Kind::paste, "line one\rline two"}, Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("say:line one\nline two"); })) << echoed().dump();
  EXPECT_EQ(echoed().get("raw").str(), "ls say:line one\nline two");
  // A paste of a path that is not there is text like any other.
  session->onKey({Key::Kind::paste, " /nonexistent/file"}, Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("say:line one\nline two /nonexistent/file"); }));
  EXPECT_EQ(session->screen(Clock::now()).offeredFiles, 0u);
}

TEST_F(HostSession, APasteOfDroppedPathsIsOfferedAsFilesAndEscKeepsItAsText) {
  // The space in the name makes the quotes in the first paste, and the %20 in the second,
  // necessary.
  const std::string first = scratch.write("drop/a b.txt", "a").string();
  const std::string second = scratch.write("drop/c.txt", "c").string();
  const std::string paste = "'" + first + "' '" + second + "' ";
  session->onKey({Key::Kind::paste, paste}, Clock::now());
  // No pump comes before this check: the session itself finds that the two paths exist and offers
  // them without waiting for the plug-in.
  EXPECT_EQ(session->screen(Clock::now()).offeredFiles, 2u);
  // Other keys wait for the answer.
  session->onKey(typed("x"), Clock::now());
  // With an offer open, Escape declines it and does not clear the query. The text is then the
  // paste to the letter, trailing space included, and without the "x" typed in between.
  session->onKey(pressed(Key::Kind::escape), Clock::now());
  ScreenState state = session->screen(Clock::now());
  EXPECT_EQ(state.offeredFiles, 0u);
  EXPECT_EQ(state.typed, paste);
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(paste); }));

  // No offer is open now, so this Escape does clear the query, and the second form of paste starts
  // from an empty one.
  session->onKey(pressed(Key::Kind::escape), Clock::now());
  std::string uri = "file://" + first;
  // Only the first space is replaced, and "a b.txt" makes sure there is one.
  uri.replace(uri.find(' '), 1, "%20");
  session->onKey({Key::Kind::paste, uri + "\r" + "file://" + second + "\r"}, Clock::now());
  EXPECT_EQ(session->screen(Clock::now()).offeredFiles, 2u);
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  EXPECT_EQ(session->screen(Clock::now()).offeredFiles, 0u);
  EXPECT_EQ(handedOverFiles(), Json(Json::Array{Json(first), Json(second)}).dump());
}

TEST_F(HostSession, F3OpensThePickerWhoseChoiceIsHandedOverAsTheFilesAction) {
  // "inner" is the only entry of "pick" and the file the only entry of "inner", so the keys below
  // have just one thing to land on.
  const std::string file = scratch.write("pick/inner/chosen.txt", "c").string();
  session->onKey(pressed(Key::Kind::pickFiles), Clock::now());
  ASSERT_TRUE(session->screen(Clock::now()).picker.has_value());
  // Keys go to the picker now, not to the query.
  session->onKey(typed("//"), Clock::now());
  // substr(1) drops the path's leading slash, since slashes were typed just before.
  session->onKey(typed((scratch / "pick").string().substr(1)), Clock::now());
  session->onKey(pressed(Key::Kind::tab), Clock::now());
  // Tab and this Enter lead to pick/inner/ with the picker still open; the Enter further down
  // chooses the file and closes it.
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  ScreenState state = session->screen(Clock::now());
  ASSERT_TRUE(state.picker.has_value());
  EXPECT_EQ(state.picker->pathLine, (scratch / "pick/inner/").string());
  EXPECT_EQ(state.typed, "");
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  EXPECT_FALSE(session->screen(Clock::now()).picker.has_value());
  EXPECT_EQ(handedOverFiles(), Json(Json::Array{Json(file)}).dump());

  // Ctrl+C still quits while the picker shows.
  session->onKey(pressed(Key::Kind::pickFiles), Clock::now());
  session->onKey(pressed(Key::Kind::quit), Clock::now());
  EXPECT_TRUE(session->quitting());
}

TEST_F(HostSession, EnterSendsTheSelectedRowBackAndItsEffectsAreCarriedOut) {
  // setQuery stands last on purpose: once the plug-in echoes "next", the effects before it have
  // been carried out too, and the checks need no further waiting.
  showEffectsRow(R"([{"type":"copy","text":"copied text"},{"type":"open","path":"/srv/inbox"},)"
                 R"({"type":"open","url":"https://example.org/"},{"type":"open","url":"rendalo:settings"},)"
                 R"({"type":"notify","text":"Done"},{"type":"setQuery","text":"ls next"}])");
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("next"); }));

  ScreenState state = session->screen(Clock::now());
  // The keyword is taken off the text that setQuery gives: "ls next" leaves "next" in the query.
  EXPECT_EQ(state.typed, "next");
  EXPECT_EQ(state.notice, "Done");
  EXPECT_FALSE(state.noticeClickable);
  std::vector<OutsideWork> work = session->takeOutsideWork();
  // Six effects leave four pieces of outside work: the copy and the three opens. The session deals
  // with notify and setQuery itself.
  ASSERT_EQ(work.size(), 4u);
  EXPECT_EQ(work[0].kind, OutsideWork::Kind::copy);
  EXPECT_EQ(work[0].text, "copied text");
  EXPECT_EQ(work[1].kind, OutsideWork::Kind::open);
  EXPECT_EQ(work[1].text, "/srv/inbox");
  EXPECT_EQ(work[2].kind, OutsideWork::Kind::open);
  EXPECT_EQ(work[2].text, "https://example.org/");
  // "rendalo:settings" came as an "open" with a url like the one before it, but becomes work of
  // its own kind, not an open.
  EXPECT_EQ(work[3].kind, OutsideWork::Kind::editSettings);
  // Taking the work empties the list, so nothing is carried out twice.
  EXPECT_TRUE(session->takeOutsideWork().empty());

  // What the action carried, echoed by the plug-in: the row as it was given, data and all.
  showRows(
      R"([{"id":"e","title":"Echo","subtitle":"s","actions":[{"id":"echo","title":"Echo","key":"Enter"}],"data":{"fp":"AB"}}])");
  // Kept from before Enter, to compare with the "text" that the action carried.
  const std::string typedText = session->screen(Clock::now()).typed;
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  const Incoming* answer = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    for (const Incoming& message : seen) {
      // The effects answer from the first half is still in seen, but it holds six effects, so the
      // size check passes over it.
      if (message.kind == Incoming::Kind::answer && message.body.get("effects").items().size() == 1 &&
          message.body.get("effects").items()[0].get("action").str() == "echo") {
        answer = &message;
      }
    }
    return answer != nullptr;
  }));
  Json echo = answer->body.get("effects").items()[0];
  // The members come back in alphabetical order, not in the order given above; the content is what
  // must be unchanged.
  EXPECT_EQ(
      echo.get("item").dump(),
      R"({"actions":[{"id":"echo","key":"Enter","title":"Echo"}],"data":{"fp":"AB"},"id":"e","subtitle":"s","title":"Echo"})");
  EXPECT_EQ(echo.get("text").str(), typedText);
  EXPECT_EQ(echo.get("trigger").str(), "");
}

TEST_F(HostSession, HideClearsTheQueryAndReplaceShowsItsRowsAtOnce) {
  showEffectsRow(
      R"([{"type":"replace","items":[{"id":"r1","title":"One"},{"id":"r2","title":"Two"}]},{"type":"keep"}])");
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  // One row was showing before, so two rows can only be those of the replace effect.
  ASSERT_TRUE(pumpUntil([&] { return session->screen(Clock::now()).rows.size() == 2; }));
  EXPECT_EQ(session->screen(Clock::now()).rows[1].title, "Two");
  // "replace" with "keep" leaves the typed text alone, unlike "hide" below.
  EXPECT_NE(session->screen(Clock::now()).typed, "");

  showEffectsRow(R"([{"type":"hide"}])");
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(""); }));
  EXPECT_EQ(session->screen(Clock::now()).typed, "");
}

TEST_F(HostSession, TabRunsTheCtrlEnterActionAndF2RunsTheNotificationsClick) {
  showEffectsRow(R"([{"type":"setQuery","text":"ls clicked"}])");
  session->onKey(pressed(Key::Kind::tab), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return !session->screen(Clock::now()).notice.empty(); }));
  ScreenState state = session->screen(Clock::now());
  // The notice is the notification's title and text joined by " · ".
  EXPECT_EQ(state.notice, "Note · from the plug-in");
  EXPECT_TRUE(state.noticeClickable);
  // The click's effects must wait for the click: the query still holds the "rows" text here.
  EXPECT_NE(state.typed, "clicked");

  session->onKey(pressed(Key::Kind::notificationClick), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("clicked"); }));
  EXPECT_EQ(session->screen(Clock::now()).notice, "");
}

TEST_F(HostSession, TheNoticeGoesAfterAFewSecondsAndCannotBeClickedThen) {
  showEffectsRow(R"([{"type":"setQuery","text":"ls clicked"}])");
  session->onKey(pressed(Key::Kind::tab), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return !session->screen(Clock::now()).notice.empty(); }));
  // Counted from after the notice was seen, so this moment lies past its end however slow the
  // plug-in was.
  const TimePoint later = Clock::now() + Session::kNoticeLife + 1s;
  ASSERT_TRUE(session->nextDeadline().has_value());
  EXPECT_LE(*session->nextDeadline(), later);
  session->onTime(later);
  EXPECT_EQ(session->screen(later).notice, "");
  // With the notice gone nothing else is due, so there is no deadline left to wake up for.
  EXPECT_FALSE(session->nextDeadline().has_value());
  session->onKey(pressed(Key::Kind::notificationClick), later);
  // Proves that nothing happens, so a passing run spends the full 300 ms here; a longer patience
  // would slow each run.
  EXPECT_FALSE(pumpUntil([&] { return showsEchoOf("clicked"); }, 300ms));
}

TEST_F(HostSession, ARefreshAsksAgainAndARerunAsksAgainWhenItIsDue) {
  showRows(R"([{"id":"r","title":"Refresh","actions":[{"id":"refresh","title":"Refresh","key":"Enter"}]}])");
  // The answer to showRows() also had one item, so only messages from this position on can prove
  // that the query was asked again.
  const std::size_t before = seen.size();
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return notification("rendalo/refresh") != nullptr; }));
  // The refresh asked the same query again, and the plug-in answered it with the same rows.
  ASSERT_TRUE(pumpUntil([&] {
    return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(), [](const Incoming& message) {
      return message.kind == Incoming::Kind::answer && message.body.get("items").items().size() == 1;
    });
  }));

  session->onKey(pressed(Key::Kind::escape), Clock::now());
  session->onKey(typed("rerun 30"), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf("rerun 30"); }));
  // Taken after the answer was handled, so the session's own 30 seconds began slightly earlier:
  // the deadline is at most answered + 30 s, and the lower bound leaves one second for the delay.
  const TimePoint answered = Clock::now();
  const double firstId = echoed().get("queryId").number;
  ASSERT_TRUE(session->nextDeadline().has_value());
  EXPECT_GT(*session->nextDeadline(), answered + 29s);
  EXPECT_LE(*session->nextDeadline(), answered + 30s);

  // Ten seconds in, the rerun is not due and no new query may go out. At 31 seconds it is overdue,
  // and the id has to grow by exactly one.
  session->onTime(answered + 10s);
  EXPECT_FALSE(pumpUntil([&] { return echoed().get("queryId").number > firstId; }, 300ms));
  session->onTime(answered + 31s);
  ASSERT_TRUE(pumpUntil([&] { return echoed().get("queryId").number == firstId + 1; }));
  EXPECT_EQ(echoed().get("text").str(), "rerun 30");
}

TEST_F(HostSession, APluginThatRefreshesAllTheTimeStillHasItsAnswersShown) {
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(""); }));
  // Each answer (no rows) comes after 20 refreshes, each of which asks again: the
  // answers must still be shown, not dropped for a newer query each time.
  session->onKey(typed("flood 1 20 10"), Clock::now());
  // The echo row was on the screen before, so an empty list shows that an answer to the flood
  // query was accepted.
  ASSERT_TRUE(pumpUntil([&] { return session->screen(Clock::now()).rows.empty(); }));
  session->onKey(pressed(Key::Kind::escape), Clock::now());
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(""); }));
}

TEST_F(HostSession, OnlyTheAnswerToTheLatestQueryIsShown) {
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(""); }));
  session->onKey(typed("a"), Clock::now());
  session->onKey(typed("b"), Clock::now());
  // The answers are taken from the link directly, without pumpUntil(), so the session sees neither
  // until both queries are out and the test hands them over one by one.
  std::vector<Incoming> answers;
  const auto deadline = Clock::now() + 10s;
  while (answers.size() < 2 && Clock::now() < deadline) {
    link->waitForIncoming(20ms);
    for (Incoming& message : link->take()) {
      if (message.kind == Incoming::Kind::answer) answers.push_back(std::move(message));
    }
  }
  ASSERT_EQ(answers.size(), 2u);
  // Now out of date, so it is dropped and the screen keeps the echo of "" from before the typing.
  session->onIncoming(answers[0], Clock::now());
  EXPECT_TRUE(showsEchoOf("")) << "the answer for \"a\" came after \"ab\" was typed";
  session->onIncoming(answers[1], Clock::now());
  EXPECT_TRUE(showsEchoOf("ab"));
}

TEST_F(HostSession, UpAndDownChooseARowThatStaysChosenWhenTheRowsComeAgain) {
  showRows(R"([{"id":"1","title":"One"},{"id":"2","title":"Two"},)"
           R"({"id":"3","title":"Three","actions":[{"id":"refresh","title":"Refresh","key":"Enter"}]}])");
  // Up on the first row stays there and does not wrap round to the last.
  session->onKey(pressed(Key::Kind::up), Clock::now());
  EXPECT_EQ(session->screen(Clock::now()).selected, 0u);
  // Five presses on three rows: the choice goes to index 2 and stops there.
  for (int i = 0; i < 5; ++i) session->onKey(pressed(Key::Kind::down), Clock::now());
  EXPECT_EQ(session->screen(Clock::now()).selected, 2u);
  // Row 3 asks for a refresh: the rows come again and row 3 stays chosen.
  const std::size_t before = seen.size();
  session->onKey(pressed(Key::Kind::enter), Clock::now());
  ASSERT_TRUE(pumpUntil([&] {
    return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(), [](const Incoming& message) {
      return message.kind == Incoming::Kind::answer && message.body.get("items").items().size() == 3;
    });
  }));
  EXPECT_EQ(session->screen(Clock::now()).selected, 2u);

  // Another text (the same rows: JSON allows the space) starts at the top again.
  session->onKey(typed(" "), Clock::now());
  // The new rows look the same as the old ones, so only the end of waiting tells that the answer
  // came.
  ASSERT_TRUE(pumpUntil([&] { return !session->screen(Clock::now()).waiting; }));
  EXPECT_EQ(session->screen(Clock::now()).rows.size(), 3u);
  EXPECT_EQ(session->screen(Clock::now()).selected, 0u);
}

TEST_F(HostSession, APluginThatEndsIsShownWithHowItEnded) {
  start("/bin/false");
  ASSERT_TRUE(pumpUntil([&] { return !session->screen(Clock::now()).ended.empty(); }));
  ScreenState state = session->screen(Clock::now());
  EXPECT_EQ(state.ended, "the plug-in ended: it exited with code 1 (its log: " + (scratch / "term.log").string() + ")");
  // Each character counts as one column, and 200 columns leave room for the message with its log
  // path on a single last line.
  EXPECT_EQ(layoutText(layoutScreen(state, 200, 10, [](char32_t) { return 1; })).back(), state.ended);
  // Typing after the plug-in has ended must do no harm, and Ctrl+C must still quit.
  session->onKey(typed("x"), Clock::now());
  session->onKey(pressed(Key::Kind::quit), Clock::now());
  EXPECT_TRUE(session->quitting());
}

TEST_F(HostSession, StopEndsThePluginThroughShutdownOrKillsOneThatWillNotEnd) {
  // Waits for the first answer so that stop() meets a plug-in that is running and able to take the
  // shutdown.
  ASSERT_TRUE(pumpUntil([&] { return showsEchoOf(""); }));
  EXPECT_EQ(link->stop(5s, 5s), "exited with code 0");
  // What the plug-in wrote before it exited can still be read after stop() has returned.
  ASSERT_TRUE(pumpUntil([&] { return notification("test/shutdown") != nullptr; }));

  // A program that reads nothing and never ends.
  Link stubborn;
  std::string error;
  ASSERT_TRUE(stubborn.start({"/usr/bin/tail", {"-f", "/dev/null"}, (scratch / "term.log").string()}, &error)) << error;
  const auto asked = Clock::now();
  // Signal 9 is SIGKILL. The two waits come to 400 ms, so the limit of 5 s below leaves a slow
  // machine plenty of time.
  EXPECT_EQ(stubborn.stop(200ms, 200ms), "was ended by signal 9");
  EXPECT_LT(Clock::now() - asked, 5s);
}

TEST_F(HostSession, AProgramThatCannotStartSaysWhy) {
  Link broken;
  std::string error;
  EXPECT_FALSE(broken.start({(scratch / "missing").string(), {}, (scratch / "term.log").string()}, &error));
  EXPECT_EQ(error, "cannot start " + (scratch / "missing").string() + ": No such file or directory");
  // The program exists this time and only the log's folder is missing, so a log that cannot be
  // opened is enough to make the start fail.
  EXPECT_FALSE(broken.start({kTestPlugin, {}, (scratch / "no" / "folder" / "term.log").string()}, &error));
  EXPECT_NE(error.find("cannot open the log"), std::string::npos) << error;
}

TEST_F(HostSession, CtrlCWhileATransferRunsAsksFirstAndASecondOneWhileAskedQuits) {
  // The plug-in's rows for a send and a receive under way offer to cancel them.
  for (const char* cancel : {"cancelSend", "cancelReceive"}) {
    showRows(
        std::string(R"([{"id":"t","title":"Under way","actions":[{"id":"background","title":"Hide","key":"Enter"},)") +
        R"({"id":")" + cancel + R"(","title":"Cancel","key":"Ctrl+Enter"}]}])");
    const TimePoint t0 = Clock::now();
    struct Step {
      std::chrono::milliseconds at;
      Key key;
      bool asked;     // the question shows after the key
      bool quitting;  // the key quits
    };
    // The last two steps fix the edge: exactly kShownFor after the Ctrl+C at 2000 ms the question
    // has lapsed, so that key asks anew; 1 ms before the new question would lapse it still stands,
    // so the key quits.
    const Step steps[] = {
        {0ms, pressed(Key::Kind::quit), true, false},
        {1000ms, pressed(Key::Kind::down), false, false},  // any other key takes it down
        {2000ms, pressed(Key::Kind::quit), true, false},
        // The question lapses: the next Ctrl+C asks again.
        {2000ms + QuitQuestion::kShownFor, pressed(Key::Kind::quit), true, false},
        {2000ms + QuitQuestion::kShownFor + QuitQuestion::kShownFor - 1ms, pressed(Key::Kind::quit), false, true},
    };
    for (const Step& step : steps) {
      const TimePoint now = t0 + step.at;
      // Time is passed on before the key, so that a question that has just lapsed is taken down
      // before the key could count as its answer.
      session->onTime(now);
      session->onKey(step.key, now);
      EXPECT_EQ(session->screen(now).question.empty(), !step.asked) << cancel << " at " << step.at.count();
      EXPECT_EQ(session->quitting(), step.quitting) << cancel << " at " << step.at.count();
    }
    EXPECT_EQ(QuitQuestion::text("en"), "a transfer is running: Ctrl+C again quits and cancels it");
    // The last step leaves the session quitting, so the next round needs a new one.
    start(kTestPlugin);
  }
}

TEST_F(HostSession, CtrlCQuitsAtOnceWhenNoTransferRuns) {
  // The action's id is "send", not cancelSend or cancelReceive, so no transfer counts as running
  // and no question comes.
  showRows(R"([{"id":"dev","title":"Peer","actions":[{"id":"send","title":"Send","key":"Enter"}]}])");
  session->onKey(pressed(Key::Kind::quit), Clock::now());
  EXPECT_TRUE(session->quitting());
}

TEST_F(HostSession, TheQuestionBeforeQuittingIsTakenDownOnTime) {
  showRows(R"([{"id":"send","title":"Sending","actions":[{"id":"cancelSend","title":"Cancel","key":"Ctrl+Enter"}]}])");
  const TimePoint t0 = Clock::now();
  session->onKey(pressed(Key::Kind::quit), t0);
  ASSERT_TRUE(session->nextDeadline().has_value());
  EXPECT_LE(*session->nextDeadline(), t0 + QuitQuestion::kShownFor);
  // The question is gone at the very moment it is due, not only after it.
  session->onTime(t0 + QuitQuestion::kShownFor);
  EXPECT_EQ(session->screen(t0 + QuitQuestion::kShownFor).question, "");
  EXPECT_FALSE(session->nextDeadline().has_value());
}

}  // namespace
}  // namespace ferrolan_term
