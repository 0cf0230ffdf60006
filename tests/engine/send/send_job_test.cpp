// Our send job against our Receiver over loopback TLS: what arrives, and how the
// job ends, for folders, file times, texts, declines, PINs, cancels and the wrong
// certificate.
#include "engine/send/send_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/send/send_job_harness.h"

namespace send_testing {
namespace {

namespace fs = std::filesystem;
using localsend::Outgoing;
using localsend::SendJob;
using localsend::SendPhase;
using receiver_testing::Recorder;

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with expected
// content fails instead of throwing.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leaves kind at its default, which means files; textOf has to set it.
Outgoing filesOf(const std::vector<fs::path>& paths) {
  Outgoing outgoing;
  for (const fs::path& path : paths) outgoing.paths.push_back(base::toWide(path.string()));
  return outgoing;
}

Outgoing textOf(const std::string& text) {
  Outgoing outgoing;
  outgoing.kind = Outgoing::Kind::text;
  outgoing.text = text;
  return outgoing;
}

// Adds a sender to the base fixture's running receiver. Both ends are checked: ends holds how the
// job finished, while recorder and receiveFolder show what the receiver saw and saved.
class SendJobTest : public receiver_testing::ReceiverTest {
 protected:
  std::unique_ptr<SendJob> start(Outgoing outgoing, localsend::SendTimings timings = {}) {
    return startTo(loopbackTarget(port, devices().receiver.identity.fingerprint), std::move(outgoing), timings);
  }
  // For tests that need a target other than the running receiver, such as a wrong fingerprint or a
  // closed port. The rest go through start, which fills in the right ones.
  std::unique_ptr<SendJob> startTo(localsend::Target target, Outgoing outgoing, localsend::SendTimings timings = {}) {
    return std::make_unique<SendJob>(senderCredentials(), target, "Receiver", receiver_testing::senderInfo(),
                                     std::move(outgoing), ends.callback(), timings);
  }

  testing_support::TempFolder source;
  EndRecorder ends;
};

TEST_F(SendJobTest, FolderTreeArrivesWithItsRelativeNames) {
  // Set before the job starts, because the request can arrive as soon as the job exists.
  recorder.setAnswer(Recorder::Answer::accept);
  writeFile(source / "album" / "a.txt", "first file");
  writeFile(source / "album" / "sub" / "b.bin", std::string(300000, 'b'));
  auto job = start(filesOf({source / "album"}));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::sent) << outcome->error;
  EXPECT_EQ(outcome->files, 2u);
  // "first file" is 10 bytes, and with the 300000 of b.bin that makes 300010.
  EXPECT_EQ(outcome->bytes, 300010u);
  EXPECT_EQ(outcome->device, "Receiver");
  EXPECT_FALSE(outcome->text);

  // The chosen folder's own name stays at the front of the relative names, so its files land in
  // album and not directly in the receive folder.
  EXPECT_EQ(readFile(receiveFolder / "album" / "a.txt"), "first file");
  EXPECT_EQ(readFile(receiveFolder / "album" / "sub" / "b.bin"), std::string(300000, 'b'));
  // The receiver finishes on its own threads, so its outcome may come after the sender's and has
  // to be waited for.
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes.front().kind; }), localsend::ReceiveOutcome::Kind::done);
  job.reset();
  EXPECT_EQ(ends.count(), 1u);
}

TEST_F(SendJobTest, FileTimesTravelWithTheFileToTheMillisecond) {
  recorder.setAnswer(Recorder::Answer::accept);
  fs::path photo = source / "photo.jpg";
  writeFile(photo, "jpeg bytes");
  // Accessed 2020-05-06T07:08:09.5Z, modified 2020-05-06T07:08:09.123456789Z.
  const timespec times[2] = {{1588748889, 500000000}, {1588748889, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
  auto job = start(filesOf({photo}));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::sent) << outcome->error;

  ASSERT_TRUE(recorder.waitForRequest());
  // Copied out under the recorder's lock, so the checks below need no lock.
  localsend::FileMetadata declared = recorder.locked([&] { return recorder.requests.front().files.front().metadata; });
  // Times are declared in whole milliseconds and the rest is cut off: 123456789 ns becomes
  // 123000000 ns. The accessed half second fits exactly and stays as it was.
  EXPECT_EQ(declared.modified, (localsend::FileTime{1588748889, 123000000}));
  EXPECT_EQ(declared.accessed, (localsend::FileTime{1588748889, 500000000}));
  struct stat saved {};
  ASSERT_EQ(::stat((receiveFolder / "photo.jpg").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mtim.tv_sec, 1588748889);
  EXPECT_EQ(saved.st_mtim.tv_nsec, 123000000);
}

TEST_F(SendJobTest, TextArrivesAsAMessageWithoutAnUpload) {
  // No answer is set on the recorder: a text is not put to the receiver as a request, which the
  // empty requests list below confirms.
  auto job = start(textOf("hello from the sender"));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::textDelivered) << outcome->error;
  EXPECT_TRUE(outcome->text);
  // A text counts as one file even though nothing is uploaded.
  EXPECT_EQ(outcome->files, 1u);
  ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.texts.empty(); }));
  recorder.locked([&] {
    EXPECT_EQ(recorder.texts.front().text, "hello from the sender");
    EXPECT_TRUE(recorder.requests.empty());
    EXPECT_TRUE(recorder.outcomes.empty());
  });
  EXPECT_TRUE(fs::is_empty(receiveFolder));
}

TEST_F(SendJobTest, DeclinedRequestEndsDeclinedAndUploadsNothing) {
  recorder.setAnswer(Recorder::Answer::decline);
  writeFile(source / "photo.jpg", "jpeg bytes");
  auto job = start(filesOf({source / "photo.jpg"}));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::declined) << outcome->error;
  // For a declined send this is the number offered; for a finished one it is the number uploaded.
  EXPECT_EQ(outcome->files, 1u);
  ASSERT_TRUE(recorder.waitForRequest());
  recorder.locked([&] { EXPECT_EQ(recorder.requests.front().files.front().fileType, "image/jpeg"); });
  EXPECT_TRUE(fs::is_empty(receiveFolder));
}

TEST_F(SendJobTest, PinAskedGivenWrongOnceThenRight) {
  pin = "4711";
  // Hands the new PIN to the receiver, so it has to come before the job's first request.
  configure();
  recorder.setAnswer(Recorder::Answer::accept);
  writeFile(source / "note.txt", "behind a PIN");
  auto job = start(filesOf({source / "note.txt"}));

  ASSERT_TRUE(eventually([&] { return inPhase(*job, SendPhase::waitingForPin); }));
  EXPECT_FALSE(job->progress()->pinRejected);  // nothing was given yet
  // An empty PIN is turned down without using up the wait: the job still takes "0000" right after.
  EXPECT_FALSE(job->providePin(""));
  ASSERT_TRUE(job->providePin("0000"));

  // Waiting for the phase alone could succeed before "0000" was even tried. Only pinRejected shows
  // that the receiver refused it and the job is asking again.
  ASSERT_TRUE(eventually([&] {
    auto progress = job->progress();
    return progress && progress->phase == SendPhase::waitingForPin && progress->pinRejected;
  }));
  ASSERT_TRUE(job->providePin("4711"));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::sent) << outcome->error;
  EXPECT_EQ(readFile(receiveFolder / "note.txt"), "behind a PIN");
  EXPECT_FALSE(job->progress()) << "a finished job shows no progress";
  // Once the job has ended, even the right PIN is not taken.
  EXPECT_FALSE(job->providePin("4711"));
}

TEST_F(SendJobTest, CancelDuringAnUploadStopsItAndTheReceiverKeepsNoPartialFile) {
  recorder.setAnswer(Recorder::Answer::accept);
  // Big enough that the first upload is still running when the cancel comes; the
  // second file keeps the session open until the cancel request ends it.
  fs::path big = source / "big.bin";
  // resize_file works on an existing file only, so an empty one is made first. Growing it to 2^30
  // bytes, 1 GiB, fills it with zeros without the test writing them.
  std::ofstream(big, std::ios::binary).close();
  fs::resize_file(big, std::uint64_t{1} << 30);
  writeFile(source / "small.txt", "small");
  auto job = start(filesOf({big, source / "small.txt"}));

  // Bytes must already be moving, otherwise the cancel could hit the request or the connection
  // instead of an upload.
  ASSERT_TRUE(eventually([&] {
    auto progress = job->progress();
    return progress && progress->phase == SendPhase::sending && progress->sentBytes > 0;
  }));
  auto cancelledAt = std::chrono::steady_clock::now();
  job->cancel();
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::cancelled) << outcome->error;
  EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 5s);

  ASSERT_TRUE(recorder.waitForOutcome());
  // Seen from the receiver, the sender was the one to cancel, which is a different end from a
  // failed transfer.
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes.front().kind; }),
            localsend::ReceiveOutcome::Kind::cancelledThere);
  // A file still arriving lies in the folder under a hidden name. Its removal may trail the
  // outcome, hence the repeated look.
  EXPECT_TRUE(eventually([&] { return receiver_testing::hiddenFiles(receiveFolder).empty(); }));
  EXPECT_FALSE(fs::exists(receiveFolder / "big.bin"));
  EXPECT_FALSE(fs::exists(receiveFolder / "small.txt"));
}

TEST_F(SendJobTest, CertificateThatIsNotTheDevicesEndsWrongDeviceBeforeAnyRequest) {
  writeFile(source / "secret.txt", "for the right device only");
  // The address is right but the expected fingerprint is the sender's own, so the receiver's
  // certificate cannot match it.
  auto job = startTo(loopbackTarget(port, devices().sender.identity.fingerprint), filesOf({source / "secret.txt"}));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::wrongDevice);
  EXPECT_EQ(outcome->error, "certificate is not the device's");
  // The request would already name the files, so the job has to stop before sending it.
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests.empty(); }));
}

TEST_F(SendJobTest, RefusedConnectionEndsUnreachableAtOnce) {
  std::uint16_t closedPort;
  {
    int error = 0;
    // Port 0 lets the system choose a free port. The socket closes at the end of this block,
    // leaving a port where nothing listens, so the connection is refused.
    localsend::Socket probe = localsend::listenTcp(receiver_testing::kLoopback, 0, &error);
    ASSERT_TRUE(probe.valid());
    closedPort = localsend::localPort(probe.handle());
  }
  auto begun = std::chrono::steady_clock::now();
  auto job = startTo(loopbackTarget(closedPort, devices().receiver.identity.fingerprint), textOf("anyone there?"));
  auto outcome = ends.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::unreachable);
  // Only the start is compared, because the rest of the message depends on the error the system
  // gives.
  EXPECT_TRUE(startsWith(outcome->error, "connect ")) << outcome->error;
  // Refused, not left to the 3 s connect time-out; the bound only guards against retries.
  EXPECT_NE(outcome->error, "connect timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
}

}  // namespace
}  // namespace send_testing
