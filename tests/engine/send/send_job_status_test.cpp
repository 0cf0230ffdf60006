// The send job against a scripted HTTPS receiver that answers fixed statuses and
// bodies: every prepare-upload answer mapped to its kind, partial acceptance, PIN
// waits, failed uploads and the cancel requests that follow them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/send/send_job.h"
#include "tests/engine/send/send_job_harness.h"

namespace send_testing {
namespace {

namespace fs = std::filesystem;
using localsend::Outgoing;
using localsend::SendJob;
using localsend::SendPhase;
using Reply = ScriptedReceiver::Reply;
using Seen = ScriptedReceiver::Seen;

// Tests compare this as a prefix where they sort requests, since a repeated request with a PIN
// adds a query to the same path.
const std::string kPrepare = "/api/localsend/v2/prepare-upload";
const std::string kCancel = "/api/localsend/v2/cancel";

// Gives each test a temporary folder, something to send and a recorder for the end. A test fills
// outgoing with file() or text(), sets up a ScriptedReceiver, then creates the job. The job's
// callback points into ends, so the recorder has to outlive the job; as a fixture member it does,
// since jobs are locals of the test body.
class ScriptedSendTest : public testing::Test {
 protected:
  void SetUp() override { devices(); }

  // The order of calls decides the ids on the wire: the first file becomes f1, the second f2. The
  // stream is a temporary, so the file is closed and complete before the path is added.
  void file(const std::string& name, std::size_t size) {
    std::ofstream(source / name, std::ios::binary) << std::string(size, 'x');
    outgoing.paths.push_back(base::toWide((source / name).string()));
  }
  // Switches the whole send to text but leaves paths that file() added in place. A test that needs
  // files again afterwards has to restore outgoing itself.
  void text(const std::string& words) {
    outgoing.kind = Outgoing::Kind::text;
    outgoing.text = words;
  }
  std::unique_ptr<SendJob> start(ScriptedReceiver& peer, localsend::SendTimings timings = {}) {
    return std::make_unique<SendJob>(senderCredentials(),
                                     loopbackTarget(peer.port(), devices().receiver.identity.fingerprint), "Scripted",
                                     receiver_testing::senderInfo(), outgoing, ends.callback(), timings);
  }

  testing_support::TempFolder source;
  Outgoing outgoing;
  EndRecorder ends;
};

TEST_F(ScriptedSendTest, EveryPrepareUploadAnswerMapsToItsKind) {
  struct Case {
    int status;
    std::string body;
    bool sendText;
    Kind expected;
    std::string error;  // checked when not empty
  };
  // A 403 is told apart by words in the body, JSON or not, and "No answer" wins over "Not enough
  // space" when both occur. For 429, "PIN locked" gives tooManyPins and the other messages
  // tooSoon. A 200 needs a string sessionId and an object under files, or it counts as
  // unreachable. A 204 means delivered for text but declined for files.
  const Case cases[] = {
      {403, R"({"message":"No answer"})", false, Kind::noAnswer, ""},
      {403, "Not enough space, and No answer", false, Kind::noAnswer, ""},
      {403, R"({"message":"Not enough space"})", false, Kind::noRoom, ""},
      {403, R"({"message":"Save location unavailable"})", false, Kind::noRoom, ""},
      {403, R"({"message":"Rejected"})", false, Kind::declined, ""},
      {409, R"({"message":"Blocked by another session"})", false, Kind::busy, ""},
      {413, R"({"message":"Too many files"})", false, Kind::tooManyFiles, ""},
      {429, R"({"message":"Too many messages"})", true, Kind::tooSoon, ""},
      {429, R"({"message":"Too many requests"})", false, Kind::tooSoon, ""},
      {429, R"({"message":"PIN locked"})", false, Kind::tooManyPins, ""},
      {200, "{}", false, Kind::unreachable, "prepare-upload answered 200 without a session"},
      {200, R"({"sessionId":7,"files":{}})", false, Kind::unreachable, "prepare-upload answered 200 without a session"},
      {200, R"({"sessionId":"s","files":[]})", false, Kind::unreachable,
       "prepare-upload answered 200 without a session"},
      {418, "", false, Kind::unreachable, "prepare-upload answered 418"},
      {500, R"({"message":"oops"})", false, Kind::unreachable, "prepare-upload answered 500"},
      {204, "", false, Kind::declined, ""},
      {204, "", true, Kind::textDelivered, ""},
  };
  file("a.txt", 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body + (c.sendText ? " (text)" : ""));
    // Saved because text() changes the shared member for good. Without the copy and its restore at
    // the end of the loop, a file case placed after a text case would send text.
    Outgoing files = outgoing;
    if (c.sendText) text("a few words");
    EndRecorder caseEnds;
    // Declared after the recorder and before the job, so destruction runs job, receiver, recorder:
    // the job never outlives the port it talks to or the recorder it reports to.
    ScriptedReceiver peer([&](const Seen&) { return Reply{c.status, c.body}; });
    SendJob job(senderCredentials(), loopbackTarget(peer.port(), devices().receiver.identity.fingerprint), "Scripted",
                receiver_testing::senderInfo(), outgoing, caseEnds.callback());
    auto outcome = caseEnds.wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, c.expected) << localsend::sendOutcomeKindName(outcome->kind);
    if (!c.error.empty()) {
      EXPECT_EQ(outcome->error, c.error);
    }
    EXPECT_EQ(outcome->text, c.sendText);
    // No session was made, so nothing is uploaded and nothing is cancelled.
    EXPECT_EQ(peer.targets(), std::vector<std::string>{kPrepare});
    outgoing = files;
  }
}

// The reason a refusal gives is carried to the owner as sent, but only from a JSON
// object's "message" string, and never longer than its limit.
TEST_F(ScriptedSendTest, ARefusalsMessageIsCarriedBoundedAndOnlyFromItsMessageMember) {
  struct Case {
    std::string body;
    std::string message;
  };
  // 100 characters over the limit and all ASCII, so the expected message is simply the first
  // kRefusalMessageLimit characters.
  const std::string longWords(localsend::kRefusalMessageLimit + 100, 'w');
  const Case cases[] = {
      {R"({"message":"only from devices it trusts"})", "only from devices it trusts"},
      {R"({"message":"a\u001b[2Jb"})", "a\x1b[2Jb"},  // cleaned where it is shown, not here
      {R"({"message":")" + longWords + R"("})", longWords.substr(0, localsend::kRefusalMessageLimit)},
      {R"({"message":7})", ""},
      {R"(["message"])", ""},
      {"only from devices it trusts", ""},
      {"", ""},
  };
  file("a.txt", 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    EndRecorder caseEnds;
    ScriptedReceiver peer([&](const Seen&) { return Reply{403, c.body}; });
    SendJob job(senderCredentials(), loopbackTarget(peer.port(), devices().receiver.identity.fingerprint), "Scripted",
                receiver_testing::senderInfo(), outgoing, caseEnds.callback());
    auto outcome = caseEnds.wait();
    ASSERT_TRUE(outcome);
    // None of these bodies has words that select another kind of 403, so the kind stays the same
    // throughout. An unusable message empties only the text passed on.
    EXPECT_EQ(outcome->kind, Kind::declined);
    EXPECT_EQ(outcome->message, c.message);
  }
}

TEST_F(ScriptedSendTest, ReceiverTakingSomeFilesGivesSentCountingOnlyTheUploadedOnes) {
  file("skipped-first.bin", 100000);
  file("taken.txt", 10);
  file("skipped-last.bin", 5000);
  // The receiver answers on its own thread and may get the upload before start() has returned and
  // the pointer is stored, hence the atomic and the wait in the script.
  std::atomic<SendJob*> running{nullptr};  // set once the job exists; read by the peer
  // Starts at -1 so that a script that never got a progress reading fails the check for at least
  // 100000 bytes below.
  std::atomic<std::int64_t> sentAtUpload{-1};
  ScriptedReceiver peer([&](const Seen& seen) {
    // Only f2 is given a token, which is how a receiver declines the first and last file. The
    // space, slash and plus are there to test escaping in the upload's query.
    if (startsWith(seen.target, kPrepare)) return Reply{200, R"({"sessionId":"s 1/x","files":{"f2":"to+ken"}})"};
    eventually([&] { return running.load() != nullptr; });
    if (auto progress = running.load()->progress()) sentAtUpload = static_cast<std::int64_t>(progress->sentBytes);
    return Reply{200, ""};
  });
  auto job = start(peer);
  running = job.get();
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::sent) << outcome->error;
  EXPECT_EQ(outcome->files, 1u);
  // 100000 + 10 + 5000: the byte total includes the skipped files, while the file count is just
  // the one uploaded.
  EXPECT_EQ(outcome->bytes, 105010u);
  auto seen = peer.seen();
  ASSERT_EQ(seen.size(), 2u);
  // A plus left as it is could be read as a space in a query, so the token has to arrive as
  // to%2Bken.
  EXPECT_EQ(seen[1].target, "/api/localsend/v2/upload?sessionId=s%201%2Fx&fileId=f2&token=to%2Bken");
  EXPECT_EQ(seen[1].body, std::string(10, 'x'));
  // The skipped file before it already counts as sent while the taken one goes.
  EXPECT_GE(sentAtUpload.load(), 100000);

  // The first request is the offer, which must describe all files, including those the receiver
  // then skips.
  auto declared = base::Json::parse(seen[0].body);
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->get("files").get("f1").get("fileName").str(), "skipped-first.bin");
  EXPECT_EQ(declared->get("files").get("f2").get("fileType").str(), "text/plain");
  EXPECT_EQ(declared->get("info").get("fingerprint").str(), devices().sender.identity.fingerprint);
}

TEST_F(ScriptedSendTest, FailedUploadEndsInterruptedAndCancelsTheSession) {
  file("one.txt", 10);
  file("two.txt", 20);
  ScriptedReceiver peer([&](const Seen& seen) {
    if (startsWith(seen.target, kPrepare)) return Reply{200, R"({"sessionId":"S9","files":{"f1":"a","f2":"b"}})"};
    if (seen.target.find("fileId=f2") != std::string::npos) return Reply{500, R"({"message":"x"})"};
    return Reply{200, ""};
  });
  auto job = start(peer);
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::interrupted);
  EXPECT_EQ(outcome->error, "upload answered 500");
  // f1 was answered with 200 before f2 failed, and a file already delivered still counts in an
  // interrupted send.
  EXPECT_EQ(outcome->files, 1u);
  auto targets = peer.targets();
  // Prepare-upload, f1, f2 and the cancel. The list is read right after the outcome, so the test
  // counts on the cancel having reached the receiver before the end callback runs.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[3], kCancel + "?sessionId=S9");
}

TEST_F(ScriptedSendTest, CancelDuringThePinWaitEndsAtOnceAndStillSendsTheCancel) {
  text("secret");
  ScriptedReceiver peer([&](const Seen&) { return Reply{401, R"({"message":"PIN required"})"}; });
  auto job = start(peer);
  // Cancelling before this phase would test another path; here the job must already be idle,
  // waiting for a PIN that never comes.
  ASSERT_TRUE(eventually([&] { return inPhase(*job, SendPhase::waitingForPin); }));
  auto begun = std::chrono::steady_clock::now();
  job->cancelAndWait(10000);
  // The PIN wait alone lasts 300 s: ending within the guard is the cancel's doing.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::cancelled);
  // No session is known yet, so the cancel names none.
  EXPECT_EQ(peer.targets(), (std::vector<std::string>{kPrepare, kCancel}));
  // Destroying the job after its end must not report a second one, which the count after it
  // checks.
  job.reset();
  EXPECT_EQ(ends.count(), 1u);
}

TEST_F(ScriptedSendTest, RejectedPinIsShownAndAWaitWithoutAPinEndsPinNotGiven) {
  file("a.txt", 3);
  ScriptedReceiver peer([&](const Seen&) { return Reply{401, R"({"message":"PIN required"})"}; });
  localsend::SendTimings timings;
  // Long enough for the test to see the wait and give a PIN, short enough that the second wait,
  // which gets none, runs out quickly.
  timings.pinWait = 2 * localsend::kSecond;
  auto job = start(peer, timings);
  ASSERT_TRUE(eventually([&] { return inPhase(*job, SendPhase::waitingForPin); }));
  ASSERT_TRUE(job->providePin("12 34"));
  // The phase alone would not do: it is waitingForPin before the PIN is sent and again after the
  // refusal. pinRejected tells the second wait from the first.
  ASSERT_TRUE(eventually([&] {
    auto progress = job->progress();
    return progress && progress->phase == SendPhase::waitingForPin && progress->pinRejected;
  }));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::pinNotGiven);
  // The PIN goes out in a repeat of prepare-upload with its space escaped as %20. Unlike a cancel
  // by the user, a wait that runs out sends no cancel request.
  EXPECT_EQ(peer.targets(), (std::vector<std::string>{kPrepare, kPrepare + "?pin=12%2034"}));
}

TEST_F(ScriptedSendTest, UnansweredPrepareUploadEndsNoAnswerOnlyAfterItsTime) {
  struct Case {
    localsend::SteadyNanos noAnswerAfter;
    Kind expected;
  };
  file("a.txt", 3);
  // In both cases the receiver stays silent and the job gives up after 400 ms. That is past the
  // 100 ms threshold, so the first ends as noAnswer, but well short of 60 s, so the second ends as
  // unreachable.
  for (const Case& c :
       {Case{100 * localsend::kMillisecond, Kind::noAnswer}, Case{60 * localsend::kSecond, Kind::unreachable}}) {
    SCOPED_TRACE(localsend::sendOutcomeKindName(c.expected));
    EndRecorder caseEnds;
    // The status is never sent: with hang set, the receiver keeps reading until the job closes the
    // connection.
    ScriptedReceiver peer([&](const Seen&) { return Reply{0, "", true}; });
    localsend::SendTimings timings;
    timings.prepareAnswerMs = 400;
    timings.noAnswerAfter = c.noAnswerAfter;
    SendJob job(senderCredentials(), loopbackTarget(peer.port(), devices().receiver.identity.fingerprint), "Scripted",
                receiver_testing::senderInfo(), outgoing, caseEnds.callback(), timings);
    auto outcome = caseEnds.wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, c.expected) << outcome->error;
    EXPECT_FALSE(outcome->error.empty());
  }
}

TEST_F(ScriptedSendTest, TextTakenAsAFileIsUploadedUnderAFreshIdEachSend) {
  text("uploaded words");
  std::vector<std::string> ids;
  for (int send = 0; send < 2; ++send) {
    EndRecorder sendEnds;
    ScriptedReceiver peer([&](const Seen& seen) {
      if (!startsWith(seen.target, kPrepare)) return Reply{200, ""};
      auto declared = base::Json::parse(seen.body);
      const auto& files = declared->get("files").members();
      if (files.size() != 1) return Reply{400, ""};
      const std::string& id = files.begin()->first;
      // Written on the receiver's thread without a lock. The vector is read only after the loop,
      // when each receiver has been destroyed and its thread joined.
      ids.push_back(id);
      EXPECT_EQ(files.begin()->second.get("fileName").str(), id + ".txt");
      EXPECT_EQ(files.begin()->second.get("preview").str(), "uploaded words");
      return Reply{200, R"({"sessionId":"S","files":{")" + id + R"(":"T"}})"};
    });
    SendJob job(senderCredentials(), loopbackTarget(peer.port(), devices().receiver.identity.fingerprint), "Scripted",
                receiver_testing::senderInfo(), outgoing, sendEnds.callback());
    auto outcome = sendEnds.wait();
    ASSERT_TRUE(outcome);
    // The receiver took the text by the file route, with a session, a token and an upload, yet the
    // end is still reported as delivered text.
    EXPECT_EQ(outcome->kind, Kind::textDelivered) << outcome->error;
    EXPECT_EQ(outcome->files, 1u);
    auto seen = peer.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, "uploaded words");
  }
  ASSERT_EQ(ids.size(), 2u);
  // Both jobs got the same outgoing, so the difference shows that the id is made for each send and
  // not derived from the words.
  EXPECT_NE(ids[0], ids[1]);
  for (const std::string& id : ids) EXPECT_TRUE(std::regex_match(id, std::regex("t[0-9A-F]{12}"))) << id;
}

TEST_F(ScriptedSendTest, NothingToSendEndsWithoutAnyRequest) {
  // A folder holding just another empty folder: the search has to go down into it and still come
  // up with no file.
  fs::create_directories(source / "empty" / "inner");
  outgoing.paths = {base::toWide((source / "empty").string())};
  ScriptedReceiver peer([&](const Seen&) { return Reply{200, ""}; });
  auto job = start(peer);
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::nothingToSend);
  EXPECT_EQ(outcome->error, "no files (empty folders, or gone)");
  // Ends the job before looking at the receiver, so that a request made late, during its shutdown,
  // would be seen as well.
  job.reset();
  EXPECT_TRUE(peer.seen().empty());
}

}  // namespace
}  // namespace send_testing
