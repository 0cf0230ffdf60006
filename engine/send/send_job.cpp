/*
 * Drives a send on the job's thread: run() calls work(), which collects the files, turns them into
 * entries, asks the receiver and then uploads, while the SendOutcome is filled in along the way.
 * Other threads meet the job through the fields under mutex_, a few atomics, and changed_, which
 * wakes waiters on either side. The end is published in finished_ before the end callback runs.
 */
#include "engine/send/send_job.h"

#include <chrono>
#include <utility>

#include "base/log.h"
#include "engine/core/mime_type.h"
#include "engine/security/random.h"
#include "engine/send/folder_walk.h"

namespace localsend {

SendJob::SendJob(std::shared_ptr<const TlsCredentials> credentials, Target target, std::string alias, DeviceInfo own,
                 Outgoing outgoing, EndCallback onEnd, SendTimings timings)
    : credentials_(std::move(credentials)),
      target_(std::move(target)),
      alias_(std::move(alias)),
      own_(std::move(own)),
      outgoing_(std::move(outgoing)),
      onEnd_(std::move(onEnd)),
      timings_(timings) {
  // Started in the body, when every member is initialised, because run() uses them at once.
  thread_ = std::thread([this] { run(); });
}

SendJob::~SendJob() {
  cancel();
  // The end callback runs on this thread, so it must not destroy the job: the thread would be
  // joining itself.
  if (thread_.joinable()) thread_.join();
}

std::optional<SendProgress> SendJob::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_.load()) return std::nullopt;
  SendProgress progress;
  progress.phase = phase_;
  progress.alias = alias_;
  progress.text = outgoing_.kind == Outgoing::Kind::text;
  progress.pinRejected = pinRejected_;
  progress.files = files_;
  progress.totalBytes = totalBytes_;
  progress.sentBytes = sentBytes_.load();
  progress.rate = rate_.rate();
  return progress;
}

bool SendJob::providePin(const std::string& pin) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_.load() || phase_ != SendPhase::waitingForPin || pin.empty()) return false;
    handedPin_ = pin;
    // Leaving waitingForPin here makes a second PIN fail the check above until the job asks for
    // one again.
    phase_ = SendPhase::asking;
  }
  changed_.notify_all();
  return true;
}

void SendJob::cancel() {
  {
    // Set under the mutex so that a waiter on changed_ cannot test the flag, miss the notify and
    // then sleep on.
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.store(true);
  }
  // Ends only prepare-upload and uploads; cancelRequest_ stays usable, so the receiver can still
  // be told.
  requests_.cancel();
  changed_.notify_all();
}

void SendJob::cancelAndWait(int milliseconds) {
  {
    // Stored before the cancel can be seen, so the job's cancel request waits as long.
    std::lock_guard<std::mutex> lock(mutex_);
    cancelWaitMs_ = milliseconds;
  }
  // Called with the lock released, since cancel() takes the same non-recursive mutex.
  cancel();
  std::unique_lock<std::mutex> lock(mutex_);
  // A true result means the work is over, not that the end callback has returned; only the
  // destructor waits for that.
  bool ended = changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return finished_.load(); });
  lock.unlock();
  // Out of time: the cancel request to the receiver is given up too.
  if (!ended) cancelRequest_.cancel();
}

void SendJob::run() {
  SendOutcome outcome;
  outcome.kind = SendOutcome::Kind::interrupted;
  outcome.text = outgoing_.kind == Outgoing::Kind::text;
  outcome.device = alias_;
  // The kind is assigned only when work() returns, so an exception leaves interrupted in place.
  base::guardedStep("sending", [&] { outcome.kind = work(outcome); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.store(true);
  }
  changed_.notify_all();
  base::guardedStep("telling a send's end", [&] {
    if (onEnd_) onEnd_(outcome);
  });
}

SendOutcome::Kind SendJob::work(SendOutcome& outcome) {
  std::vector<OutgoingFile> files;
  if (outgoing_.kind == Outgoing::Kind::files &&
      !collectFiles(outgoing_.paths, &files, &outcome.error, &outcome.skipped, outgoing_.unreadable)) {
    return SendOutcome::Kind::nothingToSend;
  }
  std::vector<Entry> entries = makeEntries(files);
  std::vector<FileInfo> infos;
  infos.reserve(entries.size());
  for (const Entry& entry : entries) infos.push_back(entry.info);
  outcome.files = entries.size();
  outcome.bytes = totalSize(infos);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files_ = outcome.files;
    totalBytes_ = outcome.bytes;
  }
  // Collecting is not given the cancel flag, so a cancel during it is noticed here, before the
  // receiver has heard of the send.
  if (cancelled_.load()) return SendOutcome::Kind::cancelled;

  Answer answer = prepareUpload(infos, outcome);
  if (answer.kind == SendOutcome::Kind::cancelled) {
    sendCancel(answer.sessionId);
    return SendOutcome::Kind::cancelled;
  }
  if (!answer.accepted) {
    // A receiver that took a file send as a text message did not take the files.
    if (answer.kind == SendOutcome::Kind::textDelivered && !outcome.text) return SendOutcome::Kind::declined;
    return answer.kind;
  }
  return uploadAll(entries, answer, outcome);
}

std::vector<SendJob::Entry> SendJob::makeEntries(const std::vector<OutgoingFile>& files) const {
  std::vector<Entry> entries;
  if (outgoing_.kind == Outgoing::Kind::text) {
    Entry entry;
    entry.info.id = "t" + randomHex(6);
    entry.info.fileName = entry.info.id + ".txt";
    // Counted in bytes, not characters: a two-byte UTF-8 letter adds 2.
    entry.info.size = outgoing_.text.size();
    entry.info.fileType = "text/plain";
    // The text itself travels in the prepare-upload request as the preview, and the entry keeps no
    // file.
    entry.info.preview = outgoing_.text;
    entries.push_back(std::move(entry));
    return entries;
  }
  entries.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    Entry entry;
    // Ids follow the list's order from "f1", so they are unique within the send and can key the
    // answer's tokens.
    entry.info.id = "f" + std::to_string(i + 1);
    entry.info.fileName = files[i].fileName;
    entry.info.size = files[i].size;
    entry.info.fileType = mimeType(files[i].fileName);
    entry.info.metadata = fileTimesOf(files[i].path);
    entry.file = files[i];
    entries.push_back(std::move(entry));
  }
  return entries;
}

void SendJob::setPhase(SendPhase phase) {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = phase;
}

void SendJob::publishSent(std::uint64_t bytes) { sentBytes_.store(bytes); }

void SendJob::takeRateSample(SteadyNanos now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Takes the running total, not the bytes since the last sample; the lock is for rate_, which
  // progress() reads from other threads.
  rate_.add(now, sentBytes_.load());
}

}  // namespace localsend
