// Receive sessions end to end over loopback TLS: a sender of our own parts on one
// side, the receiver with a recorder standing in for the plug-in on the other.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <future>

#include "engine/receive/receive_folder.h"
#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

// Gives the file's recorded download origin. getxattr writes no terminating null, so the string is
// built from the returned length. A missing attribute, an error or a value over 256 bytes all come
// back as an empty string.
std::string originOf(const std::filesystem::path& file) {
  char value[256];
  ssize_t length = ::getxattr(file.c_str(), "user.xdg.origin.url", value, sizeof value);
  return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : std::string();
}

// A body that does not parse becomes a default Json instead of failing here, so a refused prepare
// shows up in the checks that follow, not in this call.
base::Json jsonOf(const Response& response) { return base::Json::parse(response.body).value_or(base::Json()); }

TEST_F(ReceiverTest, AcceptedSessionSavesEveryFileWithItsOrigin) {
  // Set before prepare is called: the sender's request gets no reply until the user's answer is
  // known, and prepare waits for that reply.
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files = {
      {"a", "notes.txt", "first file"},
      {"b", "photo.jpg", std::string(200000, 'x')},
      {"c", "album/inner.txt", "in a sub-folder"},
  };
  Client client(port);
  ASSERT_TRUE(client.connected());
  Response prepared = prepare(client, files);
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  base::Json accepted = jsonOf(prepared);
  EXPECT_EQ(accepted.get("sessionId").str().size(), 32u);
  ASSERT_TRUE(recorder.waitForRequest());
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests[0].verified; }));
  // The declared sizes added up: "first file" is 10 bytes, the photo 200000 and "in a sub-folder"
  // 15, so 200025. The outcome below must report the same number as bytes received.
  EXPECT_EQ(recorder.locked([&] { return recorder.requests[0].totalSize; }), 10u + 200000u + 15u);

  // Uploads of the session share the sender's keep-alive connection.
  for (const FileSpec& file : files) {
    Response uploaded = uploadFile(client, accepted, file);
    EXPECT_EQ(uploaded.status, 200) << file.name << " " << uploaded.body;
  }
  // The outcome reaches the recorder apart from the last upload's reply, so outcomes[0] may be
  // read only after this wait. The ASSERT stops the test before it would index an empty list.
  ASSERT_TRUE(recorder.waitForOutcome());
  ReceiveOutcome outcome = recorder.locked([&] { return recorder.outcomes[0]; });
  EXPECT_EQ(outcome.kind, Kind::done);
  EXPECT_EQ(outcome.files.size(), 3u);
  EXPECT_EQ(outcome.missing, 0);
  EXPECT_EQ(outcome.bytes, 10u + 200000u + 15u);

  for (const FileSpec& file : files) {
    // For album/inner.txt this path lies in a sub-folder, so the loop also checks that the
    // declared folder is kept below the receive folder.
    std::filesystem::path saved = receiveFolder / file.name;
    EXPECT_EQ(testing_support::TempFolder::read(saved), file.content) << file.name;
    EXPECT_EQ(originOf(saved), "https://127.0.0.1:53317/") << file.name;
  }
  EXPECT_TRUE(hiddenFiles(receiveFolder).empty());
  EXPECT_FALSE(receiver->progress().has_value());

  // The file already saved cannot come again, and after the end the session is gone.
  Client again(port);
  // In a running session a repeated file is answered "Already received". Getting "Invalid session"
  // here shows that the session itself has ended.
  EXPECT_EQ(uploadFile(again, accepted, files[0]).message(), "Invalid session");
}

TEST_F(ReceiverTest, UploadRefusalsOfARunningSession) {
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files = {{"a", "a.bin", "aaaa"}, {"b", "b.bin", "bbbb"}};
  Client client(port);
  Response prepared = prepare(client, files);
  ASSERT_EQ(prepared.status, 200);
  base::Json accepted = jsonOf(prepared);
  // Saving a first gives the repeat case below something to collide with, while b, still
  // outstanding, keeps the session running.
  ASSERT_EQ(uploadFile(client, accepted, files[0]).status, 200);

  // One upload that must be refused: its query and body, and the status and message expected back.
  struct Case {
    std::string query;
    std::string body;
    int status;
    std::string message;
  };
  std::string session = "sessionId=" + accepted.get("sessionId").str();
  std::string tokenB = accepted.get("files").get("b").str();
  // The order matters. The first four cases must leave b untouched, and the last sends five bytes
  // for a declared four, which fails b and ends the session. A case placed after it would meet
  // "Invalid session". An unknown file id gets the same reply as a wrong token, so the sender does
  // not learn which of the two was wrong.
  std::vector<Case> cases = {
      {session + "&fileId=a&token=" + accepted.get("files").get("a").str(), "aaaa", 409, "Already received"},
      {session + "&fileId=b&token=" + tokenB + "x", "bbbb", 403, "Invalid token"},
      {session + "&fileId=nope&token=" + tokenB, "bbbb", 403, "Invalid token"},
      {"sessionId=WRONG&fileId=b&token=" + tokenB, "bbbb", 403, "Invalid session"},
      {session + "&fileId=b&token=" + tokenB, "bbbbb", 400, "More than declared"},
  };
  for (const Case& c : cases) {
    // A fresh connection for each case, because each of these refusals closes the one it came on.
    Client sender(port);
    Response response = sender.request("POST", kApi + "upload?" + c.query, c.body);
    EXPECT_EQ(response.status, c.status) << c.query;
    EXPECT_EQ(response.message(), c.message) << c.query;
    EXPECT_TRUE(response.close) << c.query;
  }
  // The file that came too long failed, so the session ends incomplete.
  ASSERT_TRUE(recorder.waitForOutcome());
  ReceiveOutcome outcome = recorder.locked([&] { return recorder.outcomes[0]; });
  EXPECT_EQ(outcome.kind, Kind::incomplete);
  // File a was saved before the refusals, so b alone is missing.
  EXPECT_EQ(outcome.missing, 1);
  EXPECT_TRUE(hiddenFiles(receiveFolder).empty());
}

TEST_F(ReceiverTest, UploadFromAnotherAddressIsAnInvalidSession) {
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files = {{"a", "a.bin", "aaaa"}};
  Client client(port);
  base::Json accepted = jsonOf(prepare(client, files));
  Client stranger(port, 0x7F000002);
  EXPECT_EQ(uploadFile(stranger, accepted, files[0]).message(), "Invalid session");
  // The stranger's attempt must not use up the token or end the session: the real sender can still
  // deliver the same file.
  EXPECT_EQ(uploadFile(client, accepted, files[0]).status, 200);
}

TEST_F(ReceiverTest, UploadsCutShortLeaveNothingAndEndIncomplete) {
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files = {{"a", "whole.bin", "complete"},
                                 {"b", "short.bin", std::string(100000, 'b')},
                                 {"c", "cut.bin", std::string(100000, 'c')}};
  Client client(port);
  base::Json accepted = jsonOf(prepare(client, files));
  ASSERT_EQ(uploadFile(client, accepted, files[0]).status, 200);
  // Builds the upload path by hand, since uploadFile sends a file's content and the cases below
  // need bodies that do not match the declared size.
  auto target = [&](const std::string& id) {
    return kApi + "upload?sessionId=" + accepted.get("sessionId").str() + "&fileId=" + id +
           "&token=" + accepted.get("files").get(id).str();
  };

  // A body that ends halfway through the declared size.
  Client shorter(port);
  // This request is complete in itself, with a 50000-byte body, but prepare-upload declared 100000
  // for b. The sender therefore still gets a reply, unlike the broken connection further down.
  Response response = shorter.request("POST", target("b"), std::string(50000, 'b'));
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.message(), "Upload failed");
  EXPECT_TRUE(response.close);
  // The 8 bytes are "complete" from file a; the 50000 received for b no longer count. Progress can
  // be read here because c is still outstanding and the session runs on.
  EXPECT_EQ(receiver->progress()->receivedBytes, 8u);  // its bytes were taken off

  // A connection that breaks halfway through the body.
  Client cut(port);
  // The head promises 100000 bytes and half of them follow, so the receiver is still waiting for
  // body data when the connection goes. No reply can be read, and the result is seen through the
  // recorder alone.
  ASSERT_TRUE(cut.sendHead("POST", target("c"), 100000));
  ASSERT_TRUE(cut.send(std::string(50000, 'c')));
  cut.close();

  ASSERT_TRUE(recorder.waitForOutcome());
  ReceiveOutcome outcome = recorder.locked([&] { return recorder.outcomes[0]; });
  EXPECT_EQ(outcome.kind, Kind::incomplete);
  // Files b and c; a stays saved although the session ended incomplete.
  EXPECT_EQ(outcome.missing, 2);
  EXPECT_EQ(outcome.failure, 0);  // the sender's side
  EXPECT_EQ(outcome.bytes, 8u);
  EXPECT_TRUE(hiddenFiles(receiveFolder).empty());
  EXPECT_FALSE(std::filesystem::exists(receiveFolder / "short.bin"));
  EXPECT_FALSE(std::filesystem::exists(receiveFolder / "cut.bin"));
}

TEST_F(ReceiverTest, DeclinedRequestIsRejectedAndBlocksTheSender) {
  recorder.setAnswer(Recorder::Answer::decline);
  Client client(port);
  Response response = prepare(client, {{"a", "a.txt", "a"}});
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.message(), "Rejected");
  // A declined sender keeps its connection, which is why the second request below can go out on
  // the same client.
  EXPECT_FALSE(response.close);
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::declinedHere);

  // Within 15 s the same sender is turned away before the user sees anything.
  Response again = prepare(client, {{"a", "a.txt", "a"}});
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(again.message(), "Too many requests");
  EXPECT_EQ(recorder.locked([&] { return recorder.requests.size(); }), 1u);
}

TEST_F(ReceiverTest, UnansweredRequestEndsAtItsDeadline) {
  localsend::ReceiverTimings timings = quickTimings();
  // The timings are plain nanosecond counts, and dividing two durations gives such a number:
  // 1500ms / 1ns is 1500000000.
  timings.answerTime = 1500ms / 1ns;
  start(timings);
  Client client(port);
  auto started = std::chrono::steady_clock::now();
  Response response = prepare(client, {{"a", "a.txt", "a"}});
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.message(), "No answer");
  // The clock starts before the request is sent, so the wait covers the full 1500 ms; the bound
  // leaves 100 ms to spare. There is no upper bound, as a busy machine may take longer.
  EXPECT_GE(waited, 1400ms);
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::unanswered);
  // An answer after the deadline is not taken.
  std::uint64_t id = recorder.locked([&] { return recorder.requests[0].id; });
  // The id was valid while the request waited. Now answer must return false, so that a late click
  // on accept cannot start a session the sender was already refused.
  EXPECT_FALSE(receiver->answer(id, true));
  EXPECT_FALSE(receiver->pendingRequest().has_value());
}

TEST_F(ReceiverTest, SenderHangingUpWhileTheUserDecidesCancelsThere) {
  localsend::ReceiverTimings timings = quickTimings();
  // Far longer than the 10 s wait for the outcome below, so the deadline cannot be what ends this
  // request.
  timings.answerTime = 60s / 1ns;
  start(timings);
  Client client(port);
  // Head and body are sent by hand because prepare would block until the reply, and this sender
  // has to hang up before there is one.
  ASSERT_TRUE(client.sendHead("POST", kApi + "prepare-upload", prepareBody({{"a", "a.txt", "a"}}).size()));
  ASSERT_TRUE(client.send(prepareBody({{"a", "a.txt", "a"}})));
  // Without this wait the close could come while the body is still being read, before the user was
  // asked, and the case meant here would not be reached.
  ASSERT_TRUE(recorder.waitForRequest());
  EXPECT_TRUE(receiver->pendingRequest().has_value());
  client.close();
  // Seen by the waiting request's look at its socket, long before the answer time.
  ASSERT_TRUE(recorder.waitForOutcome(10s));
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::cancelledThere);
  EXPECT_FALSE(receiver->pendingRequest().has_value());
}

TEST_F(ReceiverTest, SecondSessionIsRefusedWhileOneWaits) {
  localsend::ReceiverTimings timings = quickTimings();
  timings.answerTime = 60s / 1ns;
  start(timings);
  Client first(port);
  std::string body = prepareBody({{"a", "a.txt", "a"}});
  ASSERT_TRUE(first.sendHead("POST", kApi + "prepare-upload", body.size()) && first.send(body));
  // The first request must hold the session before the second is sent; otherwise the second could
  // get there first and the roles would be swapped.
  ASSERT_TRUE(recorder.waitForRequest());

  Client second(port, 0x7F000002);
  Response refused = prepare(second, {{"b", "b.txt", "b"}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.message(), "Blocked by another session");
  EXPECT_TRUE(refused.close);
  // Checks that the connection really ends, beyond the reply merely announcing it.
  EXPECT_TRUE(second.endedByPeer());

  // The user cancels here: the waiting sender hears "Cancelled" and is let go.
  EXPECT_TRUE(receiver->cancelReceive());
  // The reply to the request sent by hand above, held back until the cancel.
  Response cancelled = first.readResponse();
  EXPECT_EQ(cancelled.status, 403);
  EXPECT_EQ(cancelled.message(), "Cancelled");
  EXPECT_TRUE(cancelled.close);
  ASSERT_TRUE(recorder.waitForOutcome());
  // Cancelling a waiting request is reported as stoppedHere, which is distinct from the
  // declinedHere of a user who answers no.
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::stoppedHere);
}

TEST_F(ReceiverTest, TextMessageIsAnsweredNoContentOncePerInterval) {
  Client client(port);
  Response first = client.request("POST", kApi + "prepare-upload", textBody("hello there"));
  EXPECT_EQ(first.status, 204);
  EXPECT_TRUE(first.body.empty());
  // The sender's reply does not wait for the recorder, so the text may turn up a moment after the
  // 204.
  ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.texts.empty(); }));
  EXPECT_EQ(recorder.locked([&] { return recorder.texts[0].text; }), "hello there");
  EXPECT_EQ(recorder.locked([&] { return recorder.texts[0].sender.alias; }), "Tester");

  Response second = client.request("POST", kApi + "prepare-upload", textBody("again"));
  EXPECT_EQ(second.status, 429);
  EXPECT_EQ(second.message(), "Too many messages");
  EXPECT_FALSE(second.close);
  EXPECT_EQ(recorder.locked([&] { return recorder.texts.size(); }), 1u);
  // A text opens no session: it is handed over as a message and never appears as a request to
  // accept or decline.
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests.empty(); }));
}

TEST_F(ReceiverTest, PinIsAskedAndThreeWrongOnesLockTheAddressOut) {
  pin = "4711";
  // Changing the fixture's pin has no effect on the running receiver until configure passes it on.
  configure();
  struct Case {
    std::string query;
    int status;
    std::string message;
  };
  // A right PIN before the third wrong one resets the count.
  std::vector<Case> steps = {
      {"", 401, "PIN required"},
      {"?pin=1", 401, "Invalid PIN"},
      {"?pin=4711", 204, ""},
      {"?pin=2", 401, "Invalid PIN"},
      {"?pin=3", 401, "Invalid PIN"},
      {"?pin=4", 429, "Invalid PIN"},
      {"?pin=4711", 429, "Too many attempts"},
  };
  // The count runs 1 for "1", back to 0 for the right PIN, then 1, 2 and 3 for "2", "3" and "4".
  // Without the reset "3" would already be the third wrong one and get 429. The third wrong PIN is
  // itself answered 429, and after it even the right PIN is refused.
  for (const Case& step : steps) {
    Client client(port);
    Response response = client.request("POST", kApi + "prepare-upload" + step.query, textBody("hi"));
    EXPECT_EQ(response.status, step.status) << step.query;
    EXPECT_EQ(response.message(), step.message) << step.query;
    if (step.status != 204) {
      EXPECT_TRUE(response.close) << step.query;
    }
  }
  // Another address is not locked out.
  Client other(port, 0x7F000002);
  EXPECT_EQ(other.request("POST", kApi + "prepare-upload?pin=4711", textBody("hi")).status, 204);
}

TEST_F(ReceiverTest, WrongPinsFromManyAddressesLockEveryPinRequestOut) {
  pin = "4711";
  configure();
  // Sends one request on a new connection from the given loopback address, written as a number:
  // 0x7F000002 is 127.0.0.2.
  auto ask = [&](std::uint32_t address, const std::string& query) {
    Client client(port, address);
    return client.request("POST", kApi + "prepare-upload" + query, textBody("hi"));
  };
  // Two wrong PINs from each of five addresses: none reaches its own limit of three.
  for (std::uint32_t address = 0x7F000002; address <= 0x7F000006; ++address) {
    for (const char* wrong : {"?pin=1000", "?pin=1001"}) {
      Response response = ask(address, wrong);
      EXPECT_EQ(response.status, 401) << address << wrong;
      EXPECT_EQ(response.message(), "Invalid PIN") << address << wrong;
    }
  }
  // Ten in all: every PIN request is locked out, even the right PIN from an address
  // that never guessed, and a request that brings none.
  for (const char* query : {"?pin=4711", ""}) {
    Response response = ask(0x7F000007, query);
    EXPECT_EQ(response.status, 429) << query;
    EXPECT_EQ(response.message(), "Too many attempts") << query;
  }
  // A request to a receiver without a PIN is not part of the lock-out.
  pin.clear();
  configure();
  EXPECT_EQ(ask(0x7F000007, "?pin=4711").status, 204);
}

TEST_F(ReceiverTest, FilesNamedLikePartialFilesAreSavedUnderAChangedNameTheSweepKeeps) {
  recorder.setAnswer(Recorder::Answer::accept);
  // Both names have the form of the receiver's own partial files, a leading dot and the ending
  // .rdpart, the second in capitals and in a sub-folder. Saved unchanged, they could be deleted by
  // a later sweep as leftovers.
  std::vector<FileSpec> files = {{"a", ".holiday.jpg.rdpart", "a photo"}, {"b", "album/.X.RDPART", "in a folder"}};
  Client client(port);
  Response prepared = prepare(client, files);
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  for (const FileSpec& file : files) ASSERT_EQ(uploadFile(client, jsonOf(prepared), file).status, 200);
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::done);
  // The dot before the ending becomes an underscore, which is enough to break the pattern; the
  // rest of the name and its capitals stay.
  EXPECT_EQ(testing_support::TempFolder::read(receiveFolder / ".holiday.jpg_rdpart"), "a photo");
  EXPECT_EQ(testing_support::TempFolder::read(receiveFolder / "album" / ".X_RDPART"), "in a folder");
  // The sweep returns how many files it removed, and must find none here.
  EXPECT_EQ(localsend::sweepPartialFiles(base::toWide(receiveFolder.string())), 0u);
  EXPECT_TRUE(std::filesystem::exists(receiveFolder / ".holiday.jpg_rdpart"));
}

// The prepare-upload body of the files with the given "metadata" member each (a null
// value leaves it out).
std::string bodyWithMetadata(const std::vector<FileSpec>& specs, const std::vector<base::Json>& metadata) {
  base::Json declared{base::Json::Object{}};
  std::vector<localsend::FileInfo> infos = fileInfos(specs);
  for (std::size_t i = 0; i < infos.size(); ++i) {
    base::Json entry = base::Json::makeObject({{"id", infos[i].id},
                                               {"fileName", infos[i].fileName},
                                               {"size", infos[i].size},
                                               {"fileType", infos[i].fileType},
                                               {"sha256", infos[i].sha256}});
    if (!metadata[i].isNull()) entry.set("metadata", metadata[i]);
    // Files are keyed by their id, so each spec needs an id of its own.
    declared.set(infos[i].id, entry);
  }
  return base::Json::makeObject({{"info", localsend::deviceInfoJson(senderInfo(), true)}, {"files", declared}}).dump();
}

TEST_F(ReceiverTest, SenderFileTimesAreGivenToSavedFilesWhenSane) {
  recorder.setAnswer(Recorder::Answer::accept);
  // One file with the metadata its sender declares and the times expected on disk. Zero marks a
  // time that is not to be compared with a fixed value.
  struct Case {
    const char* name;
    base::Json metadata;
    std::int64_t modified;  // seconds since 1970; 0: the file keeps the time it was written
    long modifiedNanos;
    std::int64_t accessed;  // 0: not checked
  };
  using base::Json;
  const std::int64_t k2021 = 1614834367;  // 2021-03-04T05:06:07Z
  // In "utc" the .890 becomes 890000000 ns. In "offset" 07:06:07 at +02:00 is 05:06:07 UTC, so the
  // same second is expected. The others carry no usable time: nothing declared, the wrong JSON
  // type, text that is no date, a year far in the future, or one second before 1970. Such metadata
  // must not make the upload fail.
  std::vector<Case> cases = {
      {"utc", Json::makeObject({{"modified", "2021-03-04T05:06:07.890Z"}, {"accessed", "2021-03-05T00:00:00Z"}}), k2021,
       890000000, 1614902400},
      {"offset", Json::makeObject({{"modified", "2021-03-04T07:06:07+02:00"}}), k2021, 0, 0},
      {"none", Json(), 0, 0, 0},
      {"not an object", Json("2021-03-04T05:06:07Z"), 0, 0, 0},
      {"not a time", Json::makeObject({{"modified", "yesterday"}, {"accessed", 5}}), 0, 0, 0},
      {"far ahead", Json::makeObject({{"modified", "2999-01-01T00:00:00Z"}}), 0, 0, 0},
      {"before 1970", Json::makeObject({{"modified", "1969-12-31T23:59:59Z"}}), 0, 0, 0},
  };
  std::vector<FileSpec> files;
  std::vector<Json> metadata;
  for (const Case& c : cases) {
    // The case name serves as file id, file name and content at once, so a failure message points
    // straight to its case.
    files.push_back({c.name, std::string(c.name) + ".txt", c.name});
    metadata.push_back(c.metadata);
  }
  Client client(port);
  Response prepared = client.request("POST", kApi + "prepare-upload", bodyWithMetadata(files, metadata));
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  // A file's written time may lag slightly behind this clock, so the bound is set back by 60 s.
  // The 1969 date would still fall far below it.
  auto before = std::chrono::system_clock::now() - 60s;
  for (const FileSpec& file : files) ASSERT_EQ(uploadFile(client, jsonOf(prepared), file).status, 200);

  for (const Case& c : cases) {
    struct stat saved {};
    // Uses stat and leaves the content unread, because reading a file can move its access time,
    // which is compared below.
    ASSERT_EQ(::stat((receiveFolder / (std::string(c.name) + ".txt")).c_str(), &saved), 0) << c.name;
    if (c.modified == 0) {
      EXPECT_GE(saved.st_mtim.tv_sec, std::chrono::system_clock::to_time_t(before)) << c.name;
      continue;
    }
    EXPECT_EQ(saved.st_mtim.tv_sec, c.modified) << c.name;
    EXPECT_EQ(saved.st_mtim.tv_nsec, c.modifiedNanos) << c.name;
    if (c.accessed != 0) {
      EXPECT_EQ(saved.st_atim.tv_sec, c.accessed) << c.name;
    }
  }
}

TEST_F(ReceiverTest, CancelOfTheSenderEndsTheSessionOnlyWithItsId) {
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files = {{"a", "a.bin", "aaaa"}};
  Client client(port);
  base::Json accepted = jsonOf(prepare(client, files));
  // A wrong id is also answered 200, so the sender cannot tell from the reply that nothing was
  // cancelled. The progress still being there is what shows it.
  Response wrong = client.request("POST", kApi + "cancel?sessionId=WRONG");
  EXPECT_EQ(wrong.status, 200);
  EXPECT_TRUE(receiver->progress().has_value());
  Response right = client.request("POST", kApi + "cancel?sessionId=" + accepted.get("sessionId").str());
  EXPECT_EQ(right.status, 200);
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::cancelledThere);
  EXPECT_FALSE(receiver->progress().has_value());
}

TEST_F(ReceiverTest, BadPrepareUploadBodiesAreRefused) {
  struct Case {
    std::string body;
    int status;
    std::string message;
  };
  // Builds 10001 entries of the form "f0":{}, "f1":{} and so on. They lack even a name and size,
  // yet the expected reply is "Too many files" and not a malformed body, so the count is judged
  // first.
  std::string manyFiles = "{\"info\":" + localsend::deviceInfoJson(senderInfo(), true).dump() + ",\"files\":{";
  for (int i = 0; i < 10001; ++i) manyFiles += (i ? "," : "") + ("\"f" + std::to_string(i)) + "\":{}";
  manyFiles += "}}";
  // The name "../escape.txt" would lead out of the receive folder, so the whole request is refused
  // instead of the name being changed.
  std::vector<Case> cases = {
      {"not json", 400, "Request body malformed"},
      {prepareBody({{"a", "../escape.txt", "x"}}), 400, "Invalid file name"},
      {manyFiles, 413, "Too many files"},
  };
  for (const Case& c : cases) {
    Client client(port);
    Response response = client.request("POST", kApi + "prepare-upload", c.body);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.message(), c.message);
    // These senders may try again on the same connection, unlike those of the refused uploads.
    EXPECT_FALSE(response.close);
  }
  // A declared fingerprint that is not the certificate's.
  localsend::DeviceInfo impostor = senderInfo();
  // The rest of the sender's details stay as they were, so the fingerprint alone causes the
  // refusal.
  impostor.fingerprint = "ABCDEF";
  Client client(port);
  Response response = client.request("POST", kApi + "prepare-upload",
                                     localsend::prepareUploadBody(impostor, fileInfos({{"a", "a.txt", "a"}})).dump());
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(response.message(), "Fingerprint does not match the certificate");
  // Covers the loop above as well: none of the refused bodies got as far as asking the user.
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests.empty(); }));
}

TEST_F(ReceiverTest, ReceiveWithoutNewBytesStallsIntoIncomplete) {
  localsend::ReceiverTimings timings = quickTimings();
  timings.stall = 300ms / 1ns;
  start(timings);
  recorder.setAnswer(Recorder::Answer::accept);
  Client client(port);
  // Taken before prepare, so it is earlier than the start of the session; time measured from it
  // can only overstate how long the session has been idle.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(prepare(client, {{"a", "a.bin", "aaaa"}}).status, 200);
  receiver->tick();
  // The session began after asked: a tick within the stall time of that leaves it be.
  if (std::chrono::steady_clock::now() - asked < 300ms) {
    EXPECT_TRUE(recorder.locked([&] { return recorder.outcomes.empty(); }));
  }
  // Longer than the 300 ms stall time on its own, so the next tick finds the session stalled
  // however fast the steps before it ran.
  std::this_thread::sleep_for(400ms);
  receiver->tick();
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::incomplete);
}

TEST_F(ReceiverTest, StoppingEndsTheWaitingRequestAndRefusesNewOnes) {
  localsend::ReceiverTimings timings = quickTimings();
  // Long enough that the stop, and not the deadline, must be what ends the waiting request.
  timings.answerTime = 60s / 1ns;
  start(timings);
  Client client(port);
  std::string body = prepareBody({{"a", "a.txt", "a"}});
  ASSERT_TRUE(client.sendHead("POST", kApi + "prepare-upload", body.size()) && client.send(body));
  ASSERT_TRUE(recorder.waitForRequest());
  // The argument is the longest wait for open connections, in milliseconds. The waiting sender
  // still gets its reply, which is read afterwards.
  receiver->stopReceiving(2000);
  Response response = client.readResponse();
  EXPECT_EQ(response.message(), "Cancelled");
  // Read without waiting: the outcome must already be recorded once the stop has returned and the
  // reply has come.
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::stoppedHere);
  EXPECT_EQ(receiver->port(), 0);
  // Stopping is final for this receiver: a later listen opens nothing and returns 0 as its port.
  EXPECT_EQ(receiver->listen({loopbackNetwork()}, 53317, true), 0);
}

}  // namespace
}  // namespace receiver_testing
