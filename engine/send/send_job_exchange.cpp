// The send job's talk with the receiver: the prepare-upload loop with its PIN wait,
// the uploads of the files that got a token, and the cancel request.
#include <chrono>
#include <string>
#include <system_error>

#include "base/text.h"
#include "engine/core/peer_input.h"
#include "engine/http/query.h"
#include "engine/send/send_job.h"
#include "engine/send/upload_source.h"

namespace localsend {
namespace {

// Room for the answer of a receiver that gives a token to each of 10,000 files.
constexpr std::uint64_t kPrepareAnswerLimit = 2'625'536;
constexpr std::chrono::milliseconds kTextUploadAnswer{30'000};
// Two samples this far apart exceed the 300 ms span TransferRate needs before it gives a new rate.
constexpr SteadyNanos kSampleInterval = 500 * kMillisecond;

// The session id and the tokens of an accepting answer; false when it holds none.
bool readSession(const std::string& body, std::string* sessionId, std::map<std::string, std::string>* tokens) {
  std::optional<base::Json> answer = parseBoundedJson(body, kPrepareUploadTokenLimit);
  if (!answer || !answer->isObject()) return false;
  const base::Json& session = answer->get("sessionId");
  const base::Json& files = answer->get("files");
  if (!session.isString() || !files.isObject()) return false;
  *sessionId = session.str();
  // A file whose token is not a string is left out, and uploadAll then treats it as one the
  // receiver did not take.
  for (const auto& [id, token] : files.members()) {
    if (token.isString()) (*tokens)[id] = token.str();
  }
  return true;
}

// Why an upload failed on this side, or empty when the fault lies elsewhere. The
// client's texts for its own file start with "the file "; the file is looked at
// again for the system's word on it.
std::string readFailureHere(const OutgoingFile& file, const Response& response) {
  if (response.status != 0 || !response.error.starts_with("the file ")) return std::string();
  const std::string path = base::toUtf8(file.path);
  UploadSource source;
  int number = 0;
  if (!source.open(file.path, &number)) {
    return "could not read " + path + ": " + std::generic_category().message(number);
  }
  // Opening worked, so the size tells the cases apart: chosen at 1000 bytes and now 800 gives the
  // "changed" text, still 1000 gives the read error below.
  if (source.size() != file.size) return path + " changed after it was chosen";
  return "could not read " + path + " to its end";
}

}  // namespace

// Asks until the receiver gives a final answer; only a 401 followed by a handed PIN goes round
// again. An Answer with accepted set carries the session and tokens for uploadAll, otherwise its
// kind says how the send ended.
SendJob::Answer SendJob::prepareUpload(const std::vector<FileInfo>& files, SendOutcome& outcome) {
  using Kind = SendOutcome::Kind;
  const std::string body = prepareUploadBody(own_, files).dump();
  Answer answer;
  std::string pin;
  for (;;) {
    setPhase(SendPhase::asking);
    std::string path = apiPath("prepare-upload");
    if (!pin.empty()) path += "?pin=" + http::percentEncode(pin);
    // Taken anew for each request, so time spent waiting for a PIN does not count towards
    // noAnswerAfter.
    SteadyNanos start = steadyNow();
    Response response = request(credentials_.get(), target_,
                                {.path = path,
                                 .body = body,
                                 .answerTimeout = std::chrono::milliseconds(timings_.prepareAnswerMs),
                                 .group = &requests_,
                                 .answerLimit = kPrepareAnswerLimit});
    // Looked at before the status, since a cancel can cross with a real answer; whatever came
    // back, the send ends as cancelled.
    if (cancelled_.load()) {
      // A session that came with the cancel is still named in the cancel request, so
      // the receiver ends it rather than waiting for uploads.
      if (response.status == 200) readSession(response.body, &answer.sessionId, &answer.tokens);
      answer.kind = Kind::cancelled;
      return answer;
    }
    switch (response.status) {
      case 0:
        outcome.error = response.error;
        if (response.certificateMismatch) {
          answer.kind = Kind::wrongDevice;
        } else {
          // With noAnswerAfter at 10 s, say, a failure after 2 s is unreachable and one after 10 s
          // or more is noAnswer.
          answer.kind = steadyNow() - start < timings_.noAnswerAfter ? Kind::unreachable : Kind::noAnswer;
        }
        return answer;
      case 200:
        if (readSession(response.body, &answer.sessionId, &answer.tokens)) {
          answer.accepted = true;
        } else {
          outcome.error = "prepare-upload answered 200 without a session";
          answer.kind = Kind::unreachable;
        }
        return answer;
      case 204:
        answer.kind = Kind::textDelivered;
        return answer;
      case 401: {
        // An empty pin means none was sent, so the first 401 just asks and one after a sent PIN
        // marks it as rejected. The continue below belongs to the for loop.
        std::optional<std::string> next = waitForPin(!pin.empty(), &answer.kind);
        if (!next) return answer;
        pin = *next;
        continue;
      }
      default:
        answer.kind = refusalKind(response.status, response.body, &outcome.error);
        outcome.message = refusalMessage(response.body);
        return answer;
    }
  }
}

// Blocks the job until a PIN is handed over, the job is cancelled or pinWait runs out. The wait
// releases mutex_ meanwhile, so another thread can set handedPin_. A cancel wins over a PIN that
// came with it.
std::optional<std::string> SendJob::waitForPin(bool pinWasSent, SendOutcome::Kind* kind) {
  std::unique_lock<std::mutex> lock(mutex_);
  phase_ = SendPhase::waitingForPin;
  pinRejected_ = pinWasSent;
  changed_.wait_for(lock, std::chrono::nanoseconds(timings_.pinWait),
                    [this] { return cancelled_.load() || handedPin_.has_value(); });
  if (cancelled_.load()) {
    *kind = SendOutcome::Kind::cancelled;
    return std::nullopt;
  }
  if (!handedPin_) {
    *kind = SendOutcome::Kind::pinNotGiven;
    return std::nullopt;
  }
  std::string pin = std::move(*handedPin_);
  // Moving out of the optional leaves it engaged; without the reset the next 401 would take the
  // emptied PIN at once instead of waiting.
  handedPin_.reset();
  return pin;
}

// Uploads one entry after another and stops at the first failure or cancel, which it tells the
// receiver through sendCancel. Each exit goes through ended, which fills in the counts.
SendOutcome::Kind SendJob::uploadAll(const std::vector<Entry>& entries, const Answer& answer, SendOutcome& outcome) {
  using Kind = SendOutcome::Kind;
  setPhase(SendPhase::sending);
  nextSample_ = steadyNow() + kSampleInterval;
  const std::string base = apiPath("upload") + "?sessionId=" + http::percentEncode(answer.sessionId);
  std::uint64_t doneBytes = 0;
  std::uint64_t untakenBytes = 0;
  std::uint64_t uploaded = 0;
  auto ended = [&](Kind kind) {
    outcome.files = uploaded;
    // Files not taken come off again. Files of 100 (taken), 50 (not taken) and 200 bytes stopped
    // after 80 publish 100, 150, then 230, and 230 - 50 gives 180.
    outcome.sentBytes = sentBytes_.load() - untakenBytes;
    return kind;
  };
  for (const Entry& entry : entries) {
    auto token = answer.tokens.find(entry.info.id);
    if (token == answer.tokens.end()) {
      // Not taken by the receiver: counted as done so the progress still ends full.
      doneBytes += entry.info.size;
      untakenBytes += entry.info.size;
      publishSent(doneBytes);
      continue;
    }
    std::string path =
        base + "&fileId=" + http::percentEncode(entry.info.id) + "&token=" + http::percentEncode(token->second);
    Response response =
        entry.file
            ? uploadOne(entry, path, doneBytes)
            : request(credentials_.get(), target_,
                      {.path = path, .body = outgoing_.text, .answerTimeout = kTextUploadAnswer, .group = &requests_});
    // Checked before the status, because an upload cut short by a cancel would otherwise read as
    // interrupted.
    if (cancelled_.load()) {
      sendCancel(answer.sessionId);
      return ended(Kind::cancelled);
    }
    if (response.status != 200) {
      outcome.error = response.status != 0 ? "upload answered " + std::to_string(response.status) : response.error;
      if (entry.file) {
        std::string here = readFailureHere(*entry.file, response);
        outcome.failedHere = !here.empty();
        if (outcome.failedHere) outcome.error = here;
      }
      sendCancel(answer.sessionId);
      return ended(Kind::interrupted);
    }
    ++uploaded;
    doneBytes += entry.info.size;
    publishSent(doneBytes);
  }
  return ended(outcome.text ? Kind::textDelivered : Kind::sent);
}

Response SendJob::uploadOne(const Entry& entry, const std::string& path, std::uint64_t earlierBytes) {
  // The count covers this file alone, so the sizes of the earlier entries are added to keep one
  // total for the job.
  UploadProgress progress = [this, earlierBytes](std::uint64_t sent) {
    publishSent(earlierBytes + sent);
    SteadyNanos now = steadyNow();
    if (now >= nextSample_) {
      takeRateSample(now);
      // Counted from now, not from the missed time, so a stall is followed by one sample rather
      // than a burst.
      nextSample_ = now + kSampleInterval;
    }
    return !cancelled_.load();
  };
  return upload(credentials_.get(), target_, path, entry.file->path, entry.file->size, progress, &requests_);
}

void SendJob::sendCancel(const std::string& sessionId) {
  int waitMs;
  {
    // The lock covers only the copy; holding it through the request would block other users of
    // mutex_ for as long as the receiver takes.
    std::lock_guard<std::mutex> lock(mutex_);
    waitMs = cancelWaitMs_;
  }
  std::string path = apiPath("cancel");
  if (!sessionId.empty()) path += "?sessionId=" + http::percentEncode(sessionId);
  const std::chrono::milliseconds wait(waitMs);
  // The answer is ignored, as the send has ended either way. The request sits in cancelRequest_,
  // apart from the requests_ group of the uploads.
  request(credentials_.get(), target_,
          {.path = path, .answerTimeout = wait, .group = &cancelRequest_, .connectTimeout = wait});
}

}  // namespace localsend
