// Cancelling one session by its id, and the sender's address and session id on the
// records the plug-in gets: a Cancel drawn for one receive must never end another.
#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

TEST_F(ReceiverTest, CancelByIdEndsOnlyThatSessionAndOnlyOnce) {
  localsend::ReceiverTimings timings = quickTimings();
  // A minute to answer, given in nanoseconds, so that the request does not time out while the
  // wrong ids are tried.
  timings.answerTime = 60s / 1ns;
  start(timings);
  Client client(port, 0x7F000003);
  std::string body = prepareBody({{"a", "a.txt", "a"}});
  // Sent without waiting for the answer, which comes once the request is decided; reading here
  // would block the test.
  ASSERT_TRUE(client.sendHead("POST", kApi + "prepare-upload", body.size()) && client.send(body));
  ASSERT_TRUE(recorder.waitForRequest());
  // Copied under the lock, because the receiver's threads write to the recorder.
  const localsend::IncomingRequest asked = recorder.locked([&] { return recorder.requests[0]; });
  EXPECT_EQ(asked.address, "127.0.0.3");
  ASSERT_NE(asked.id, 0u);

  // No id, and the id of some other (earlier or later) session, end nothing.
  for (std::uint64_t other : {std::uint64_t{0}, asked.id - 1, asked.id + 1}) {
    // A wrong id must report false and also leave the request waiting.
    EXPECT_FALSE(receiver->cancelReceive(other)) << other;
    EXPECT_TRUE(receiver->pendingRequest().has_value()) << other;
  }
  EXPECT_TRUE(receiver->cancelReceive(asked.id));
  // The first call ended the session, so the same id no longer finds anything.
  EXPECT_FALSE(receiver->cancelReceive(asked.id));
  // The cancel also answers the sender, whose prepare-upload was still open.
  EXPECT_EQ(client.readResponse().message(), "Cancelled");
  ASSERT_TRUE(recorder.waitForOutcome());
  const ReceiveOutcome outcome = recorder.locked([&] { return recorder.outcomes[0]; });
  EXPECT_EQ(outcome.kind, Kind::stoppedHere);
  EXPECT_EQ(outcome.id, asked.id);
  EXPECT_EQ(outcome.address, "127.0.0.3");
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes.size(); }), 1u);
}

TEST_F(ReceiverTest, ATextNamesItsSenderAndARunningReceiveItsSession) {
  Client texter(port, 0x7F000005);
  // A text gets its 204 at once, although the recorder is not yet set to answer requests.
  EXPECT_EQ(texter.request("POST", kApi + "prepare-upload", textBody("hi")).status, 204);
  ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.texts.empty(); }));
  EXPECT_EQ(recorder.locked([&] { return recorder.texts[0].address; }), "127.0.0.5");
  EXPECT_TRUE(recorder.locked([&] { return recorder.texts[0].verified; }));

  // From here on the recorder accepts by itself, so prepare() can wait for its answer.
  recorder.setAnswer(Recorder::Answer::accept);
  Client client(port, 0x7F000004);
  Response prepared = prepare(client, {{"a", "a.txt", "first"}, {"b", "b.txt", "second"}});
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  ASSERT_TRUE(recorder.waitForRequest());
  std::optional<localsend::ReceiveProgress> running = receiver->progress();
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->id, recorder.locked([&] { return recorder.requests[0].id; }));
  EXPECT_TRUE(receiver->cancelReceive(running->id));
  // No file was uploaded, so the session was still running; its progress is gone as soon as
  // cancelReceive returns.
  EXPECT_FALSE(receiver->progress().has_value());
}

}  // namespace
}  // namespace receiver_testing
