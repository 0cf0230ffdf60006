// One send to one device, from start to end on a thread of its own: it collects the
// files (or wraps the text), asks the receiver with prepare-upload (again with a PIN
// when one is wanted), uploads every file that got a token, tells the receiver when
// it gives up, and hands exactly one SendOutcome to the end callback. Its owner (the
// plug-in, the command line) reads progress, hands over a PIN and cancels.
//
// Threads: the job's own thread does the work; any other thread may call progress,
// providePin, cancel, cancelAndWait and the destructor. The mutex is a leaf and is
// never held during a request, file work or the end callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/device_info.h"
#include "engine/core/prepare_upload.h"
#include "engine/send/cancel_group.h"
#include "engine/send/file_collection.h"
#include "engine/send/http_client.h"
#include "engine/send/send_outcome.h"
#include "engine/send/transfer_rate.h"

namespace localsend {

class TlsCredentials;

// What to send.
struct Outgoing {
  enum class Kind : std::int32_t { files = 0, text = 1 };
  Kind kind = Kind::files;
  std::vector<std::u16string> paths;  // files: the chosen paths
  std::string text;                   // text: the text
  // files: whether a file that does not open for reading is left out at the start
  UnreadableFiles unreadable = UnreadableFiles::collected;
};

enum class SendPhase : std::int32_t {
  preparing = 0,      // from the start until the first prepare-upload
  asking = 1,         // a prepare-upload request is in flight
  waitingForPin = 2,  // the receiver wants a PIN; providePin hands it over
  sending = 3,        // uploads are running
};

// A snapshot for the views.
struct SendProgress {
  SendPhase phase = SendPhase::preparing;
  std::string alias;
  bool text = false;
  bool pinRejected = false;  // the last request that was answered 401 carried a PIN
  std::uint64_t files = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t sentBytes = 0;  // skipped files count as sent
  double rate = 0;              // bytes per second
};

// The times a send lives by. The defaults are the real values; only tests shorten
// them, so that a PIN wait or an unanswered request can be watched in a second.
struct SendTimings {
  SteadyNanos pinWait = 300 * kSecond;        // how long a wanted PIN may take to come
  std::int32_t prepareAnswerMs = 180'000;     // the receiver's user has this long to answer
  SteadyNanos noAnswerAfter = 175 * kSecond;  // a failure this late means nobody answered
};

class SendJob {
 public:
  using EndCallback = std::function<void(const SendOutcome&)>;

  // Starts the job's thread; throws the system error when it cannot start.
  // credentials may be null only for a plain-HTTP target.
  SendJob(std::shared_ptr<const TlsCredentials> credentials, Target target, std::string alias, DeviceInfo own,
          Outgoing outgoing, EndCallback onEnd, SendTimings timings = {});
  // As cancel, then waits for the thread (which includes the end callback).
  ~SendJob();
  SendJob(const SendJob&) = delete;
  SendJob& operator=(const SendJob&) = delete;

  // None once the job has finished.
  std::optional<SendProgress> progress() const;
  // Takes the PIN only while the job waits for one and the text is not empty.
  bool providePin(const std::string& pin);
  // Stops the job as soon as it can; does not wait.
  void cancel();
  // As cancel, then waits up to milliseconds for the job to finish; the receiver is
  // told of the cancel within the same bound.
  void cancelAndWait(int milliseconds);

 private:
  struct Entry {
    FileInfo info;
    std::optional<OutgoingFile> file;  // none for a text
  };
  struct Answer {
    bool accepted = false;                                    // a session came: the uploads follow
    SendOutcome::Kind kind = SendOutcome::Kind::unreachable;  // when not accepted
    std::string sessionId;
    std::map<std::string, std::string> tokens;  // file id -> token
  };

  void run();
  SendOutcome::Kind work(SendOutcome& outcome);
  std::vector<Entry> makeEntries(const std::vector<OutgoingFile>& files) const;
  Answer prepareUpload(const std::vector<FileInfo>& files, SendOutcome& outcome);
  // Waits for a PIN after a 401; the PIN, or none with the kind to end with.
  std::optional<std::string> waitForPin(bool pinWasSent, SendOutcome::Kind* kind);
  SendOutcome::Kind uploadAll(const std::vector<Entry>& entries, const Answer& answer, SendOutcome& outcome);
  Response uploadOne(const Entry& entry, const std::string& path, std::uint64_t earlierBytes);
  void sendCancel(const std::string& sessionId);
  void setPhase(SendPhase phase);
  void publishSent(std::uint64_t bytes);
  void takeRateSample(SteadyNanos now);

  const std::shared_ptr<const TlsCredentials> credentials_;
  const Target target_;
  const std::string alias_;
  const DeviceInfo own_;
  const Outgoing outgoing_;
  const EndCallback onEnd_;
  const SendTimings timings_;

  mutable std::mutex mutex_;         // guards everything below up to sentBytes_
  std::condition_variable changed_;  // a PIN came, a cancel, the end
  SendPhase phase_ = SendPhase::preparing;
  bool pinRejected_ = false;
  std::uint64_t files_ = 0;
  std::uint64_t totalBytes_ = 0;
  std::optional<std::string> handedPin_;
  TransferRate rate_;
  int cancelWaitMs_ = 2000;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};

  std::atomic<std::uint64_t> sentBytes_{0};
  // Touched only by the job's thread: when the next rate sample is due.
  SteadyNanos nextSample_ = 0;
  CancelGroup requests_;       // prepare-upload and uploads
  CancelGroup cancelRequest_;  // the final cancel request, bounded by the cancel wait
  std::thread thread_;
};

}  // namespace localsend
