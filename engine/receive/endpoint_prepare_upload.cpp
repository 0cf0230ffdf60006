// The prepare-upload endpoint: the checks a request passes before the user sees it
// (PIN, one session at a time, body limits, fingerprint, names, blocked senders,
// folder and space), text messages, and the wait for the user's answer that also
// notices a sender who hangs up.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "base/text.h"
#include "engine/core/peer_input.h"
#include "engine/http/query.h"
#include "engine/http/response.h"
#include "engine/receive/connection_poll.h"
#include "engine/receive/receive_folder.h"
#include "engine/receive/receiver.h"
#include "engine/receive/safe_names.h"
#include "engine/security/random.h"

namespace localsend {
namespace {

constexpr std::uint64_t kBodyLimit = 0x400000;
constexpr std::size_t kTokenBytes = 16;
// How long the rest of a body over the limit is taken away after the 413.
constexpr int kRefusedBodyDrainMs = 2000;

bool answerError(http::Stream& stream, int status, std::string_view message, bool close) {
  bool written = http::writeError(stream, status, message, close);
  return written && !close;
}

// The number of members of the body's "files" object; 0 when there is none.
std::size_t declaredFileCount(const base::Json& body) {
  const base::Json& files = body.get("files");
  return files.isObject() ? files.members().size() : 0;
}

// What the body may hold once read: its declared length, the limit for a chunked one,
// and nothing for one over the limit (it is refused before a byte is kept).
std::uint64_t bodySize(const http::Head& head) {
  if (head.chunked()) return kBodyLimit;
  std::uint64_t declared = 0;
  const std::string* length = head.find("content-length");
  if (!length || !http::parseDecimal(*length, &declared) || declared > kBodyLimit) return 0;
  return declared;
}

std::uint64_t plusReserve(std::uint64_t total, std::uint64_t reserve) {
  return total > UINT64_MAX - reserve ? UINT64_MAX : total + reserve;
}

}  // namespace

bool Receiver::onPrepareUpload(const Exchange& exchange) {
  const std::string& peer = exchange.peer;
  auto query = http::parseQuery(exchange.head.query);
  std::optional<std::string> givenPin;
  if (auto found = query.find("pin"); found != query.end()) givenPin = found->second;

  int status = 0;
  std::string_view message;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      status = 503, message = "Shutting down";
    } else {
      switch (pinLock_.check(peer, givenPin, pin_, steadyNow())) {
        case PinVerdict::pass:
          break;
        case PinVerdict::required:
          status = 401, message = "PIN required";
          break;
        case PinVerdict::wrong:
          status = 401, message = "Invalid PIN";
          break;
        case PinVerdict::wrongLocked:
          status = 429, message = "Invalid PIN";
          break;
        case PinVerdict::tooManyAttempts:
          status = 429, message = "Too many attempts";
          break;
      }
      if (status == 0 && (session_ || !reservations_.take(peer, bodySize(exchange.head)))) {
        status = 409, message = "Blocked by another session";
      }
    }
  }
  if (status != 0) {
    return http::refuseUnread(exchange.stream, exchange.reader, exchange.head, exchange.socket, status, message);
  }

  // The address's reservation is held while the body is read and parsed; nothing
  // that other senders wait for is held until a whole body is in.
  std::string body;
  http::ReadResult read = readSmallBody(exchange, kBodyLimit, &body);
  std::optional<PrepareUploadRequest> request;
  bool tooManyTokens = false;
  bool tooManyFiles = false;
  if (read == http::ReadResult::Ok) {
    // Held while this body is parsed; the next one waiting takes its turn after it.
    struct ParsingTurn {
      Receiver& receiver;
      explicit ParsingTurn(Receiver& owner) : receiver(owner) {
        std::unique_lock<std::mutex> lock(receiver.mutex_);
        receiver.parsingTurn_.wait(lock, [&] { return receiver.reservations_.startParsing(); });
      }
      ~ParsingTurn() {
        std::lock_guard<std::mutex> lock(receiver.mutex_);
        receiver.reservations_.endParsing();
        receiver.parsingTurn_.notify_one();
      }
    } turn(*this);
    // Counted once here (too many tokens has an answer of its own), then parsed.
    tooManyTokens = !withinTokenLimit(body, kPrepareUploadTokenLimit);
    std::optional<base::Json> json;
    if (!tooManyTokens) json = base::Json::parse(body);
    tooManyFiles = json && declaredFileCount(*json) > kMaxDeclaredFiles;
    if (json && !tooManyFiles) request = parsePrepareUpload(*json);
  }
  // The body and its tree are not kept while the user decides.
  std::string().swap(body);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reservations_.give(peer);
  }
  if (read == http::ReadResult::TooLarge) {
    // Sent in one go, the rest of the body is still coming: it is taken away after
    // the answer so that the sender reads the 413 rather than a reset.
    answerError(exchange.stream, 413, "Too many files", true);
    http::drainRefusedBody(exchange.socket, exchange.head, 0, kRefusedBodyDrainMs);
    return false;
  }
  if (tooManyTokens) return answerError(exchange.stream, 413, "Too many files", true);
  if (read != http::ReadResult::Ok) return false;
  if (tooManyFiles) return answerError(exchange.stream, 413, "Too many files", false);
  if (!request) return answerError(exchange.stream, 400, "Request body malformed", false);

  const std::string& certificate = exchange.peerFingerprint;
  if (!certificate.empty() && !base::equalsNoCase(certificate, request->info.fingerprint)) {
    return answerError(exchange.stream, 403, "Fingerprint does not match the certificate", false);
  }
  bool verified = !certificate.empty();

  if (isTextMessage(*request)) {
    TextMessage text;
    bool takes = true;
    bool limited = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      SteadyNanos now = steadyNow();
      // The address's own interval first: a sender refused for it uses up nothing of
      // what all senders share.
      limited = !textLimit_.take(peer, now) || !allTexts_.take(now);
      if (!limited) {
        text.id = nextId_++;
        takes = takesTexts_;
      }
    }
    // Answered outside the mutex: a peer that reads slowly holds up nobody else.
    if (limited) return answerError(exchange.stream, 429, "Too many messages", false);
    text.sender = request->info;
    text.text = request->files.front().preview;
    text.address = peer;
    text.verified = verified;
    if (callbacks_.textMessage) callbacks_.textMessage(text);
    if (!takes) return answerError(exchange.stream, 403, "Rejected", false);
    return http::writeResponse(exchange.stream, 204, "", "", false);
  }

  auto session = std::make_shared<ReceiveSession>();
  for (const FileInfo& file : request->files) {
    std::optional<std::u16string> path = safeRelativePath(file.fileName);
    if (!path) return answerError(exchange.stream, 400, "Invalid file name", false);
    session->paths.push_back(std::move(*path));
  }
  std::uint64_t total = totalSize(request->files);
  std::u16string folder;
  std::uint64_t reserve = 0;
  const std::string proven = verified ? certificate : "";
  bool blocked = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    SteadyNanos now = steadyNow();
    blocked = senders_.blocked(peer, now) || quickCancels_.refused(peer, proven, now);
    folder = folder_;
    reserve = reserve_;
  }
  if (blocked) return answerError(exchange.stream, 429, "Too many requests", false);
  if (!folderUsable(folder)) {
    reportRefusal(ReceiveOutcome::Kind::noFolder, peer, request->info, total);
    return answerError(exchange.stream, 403, "Save location unavailable", false);
  }
  std::uint64_t free = freeSpace(folder);
  if (free != 0 && free < plusReserve(total, reserve)) {
    reportRefusal(ReceiveOutcome::Kind::noSpace, peer, request->info, total);
    return answerError(exchange.stream, 403, "Not enough space", false);
  }

  session->sender = request->info;
  session->senderAddress = peer;
  session->verified = verified;
  session->files = std::move(request->files);
  for (std::size_t i = 0; i < session->files.size(); ++i) session->fileIndex[session->files[i].id] = i;
  session->states.assign(session->files.size(), FileState::waiting);
  session->totalBytes = total;
  session->folder = folder;
  bool taken = false;
  bool flood = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    SteadyNanos now = steadyNow();
    // Asked again as it would become current: requests cancelled meanwhile may have
    // shown a flood that this one belongs to.
    flood = !session_ && !stopping_ && quickCancels_.refused(peer, proven, now);
    taken = !session_ && !stopping_ && !flood;
    if (taken) {
      session->id = nextId_++;
      session->madeAt = now;
      session->deadline = now + timings_.answerTime;
      session->active = 1;
      session_ = session;
      // Lifted while the user decides.
      connections_.lift(exchange.socket);
    }
  }
  if (flood) return answerError(exchange.stream, 429, "Too many requests", false);
  if (!taken) return answerError(exchange.stream, 409, "Blocked by another session", false);
  struct Leave {
    Receiver* receiver;
    const SessionPtr& session;
    ~Leave() { receiver->leaveSession(session, kNoSocket); }
  } leave{this, session};

  if (callbacks_.incomingRequest) callbacks_.incomingRequest(session->incomingRequest());

  using Kind = ReceiveOutcome::Kind;
  std::optional<Kind> kind;
  std::optional<ReceiveOutcome> outcome;
  std::string answerBody;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!session->ended) {
      SteadyNanos now = steadyNow();
      if (session->answered || stopping_ || now >= session->deadline) break;
      SteadyNanos wait = std::min(timings_.answerPoll, session->deadline - now);
      answerChanged_.wait_for(lock, std::chrono::nanoseconds(wait));
      if (session->ended || session->answered || stopping_) break;
      lock.unlock();
      bool hungUp = connectionReadable(exchange.socket);
      lock.lock();
      if (hungUp) {
        kind = Kind::cancelledThere;
        break;
      }
    }
    if (!session->ended && !kind) {
      if (stopping_)
        kind = Kind::stoppedHere;
      else if (!session->answered)
        kind = Kind::unanswered;
      else if (!session->accepted)
        kind = Kind::declinedHere;
    }
    if (kind) {
      outcome = endLocked(session, *kind);
      if (!outcome) kind.reset();  // ended some other way meanwhile
    } else if (!session->ended) {
      session->sessionId = randomHex(kTokenBytes);
      session->phase = SessionPhase::receiving;
      session->lastProgress = steadyNow();
      session->store.emplace(session->folder);
      base::Json tokens{base::Json::Object{}};
      for (const FileInfo& file : session->files) {
        std::string token = randomHex(kTokenBytes);
        session->tokens[file.id] = token;
        tokens.set(file.id, token);
      }
      answerBody = base::Json::makeObject({{"sessionId", session->sessionId}, {"files", tokens}}).dump();
    }
  }
  if (outcome) reportEnd(session, outcome);

  if (kind == Kind::cancelledThere) return false;
  if (kind == Kind::unanswered) return answerError(exchange.stream, 403, "No answer", false);
  if (kind == Kind::declinedHere) return answerError(exchange.stream, 403, "Rejected", false);
  if (answerBody.empty()) return answerError(exchange.stream, 403, "Cancelled", true);
  return http::writeResponse(exchange.stream, 200, answerBody, http::kJsonType, false);
}

}  // namespace localsend
