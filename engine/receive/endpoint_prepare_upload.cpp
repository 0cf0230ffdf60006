// The prepare-upload endpoint, in the steps a request goes through: the opening
// checks (PIN, one session at a time, a reservation), the body and its limits, the
// fingerprint, then either a text message or files (names, blocked senders, folder
// and space), the session becoming current, and the wait for the user's answer that
// also notices a sender who hangs up.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "engine/core/peer_input.h"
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

// What the sender declared moves into the session, each file findable by its id and
// waiting.
void takeDeclared(ReceiveSession& session, PrepareUploadRequest& request) {
  session.sender = request.info;
  session.totalBytes = totalSize(request.files);
  session.files = std::move(request.files);
  for (std::size_t i = 0; i < session.files.size(); ++i) session.fileIndex[session.files[i].id] = i;
  session.states.assign(session.files.size(), FileState::waiting);
}

}  // namespace

// A prepare-upload's reservation of its address, taken by the opening checks. It is
// held while the body is read and parsed, with a turn among the bodies parsed at a
// time, and given back, turn and all, when it goes.
class Receiver::BodyReservation {
 public:
  BodyReservation(Receiver& receiver, const std::string& peer) : receiver_(receiver), peer_(peer) {}
  ~BodyReservation() {
    std::lock_guard<std::mutex> lock(receiver_.mutex_);
    if (parsing_) {
      receiver_.reservations_.endParsing();
      receiver_.parsingTurn_.notify_one();
    }
    receiver_.reservations_.give(peer_);
  }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  // Waits until this body may be parsed; the next one waiting takes its turn after it.
  void awaitParsingTurn() {
    std::unique_lock<std::mutex> lock(receiver_.mutex_);
    receiver_.parsingTurn_.wait(lock, [&] { return receiver_.reservations_.startParsing(); });
    parsing_ = true;
  }

 private:
  Receiver& receiver_;
  const std::string& peer_;
  bool parsing_ = false;
};

struct Receiver::PrepareBody {
  http::ReadResult read = http::ReadResult::Broken;
  bool tooManyTokens = false;  // not parsed at all
  bool tooManyFiles = false;
  std::optional<PrepareUploadRequest> request;  // a well-formed body within the limits
};

bool Receiver::onPrepareUpload(const Exchange& exchange) {
  const std::map<std::string, std::string>& query = exchange.query;
  std::optional<std::string> givenPin;
  if (auto found = query.find("pin"); found != query.end()) givenPin = found->second;
  std::optional<Refusal> refusal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal = openPrepareLocked(exchange, givenPin);
  }
  if (refusal) {
    return http::refuseUnread(exchange.stream, exchange.reader, exchange.head, exchange.socket, refusal->status,
                              refusal->message);
  }

  PrepareBody body = readPrepareBody(exchange);
  if (body.read == http::ReadResult::TooLarge) {
    // Sent in one go, the rest of the body is still coming: it is taken away after
    // the answer so that the sender reads the 413 rather than a reset.
    answerError(exchange.stream, 413, "Too many files", true);
    http::drainRefusedBody(exchange.socket, exchange.head, 0, kRefusedBodyDrainMs);
    return false;
  }
  if (body.tooManyTokens) return answerError(exchange.stream, 413, "Too many files", true);
  if (body.read != http::ReadResult::Ok) return false;
  if (body.tooManyFiles) return answerError(exchange.stream, 413, "Too many files", false);
  if (!body.request) return answerError(exchange.stream, 400, "Request body malformed", false);

  const std::string& certificate = exchange.peerFingerprint;
  if (!certificate.empty() && !base::equalsNoCase(certificate, body.request->info.fingerprint)) {
    return answerError(exchange.stream, 403, "Fingerprint does not match the certificate", false);
  }
  bool verified = !certificate.empty();
  const bool text = isTextMessage(*body.request);
  if (callbacks_.offerRefusal) {
    const std::string refusal = callbacks_.offerRefusal(Offer{body.request->info, exchange.peer, certificate, text});
    if (!refusal.empty()) return answerError(exchange.stream, 403, refusal, false);
  }
  if (text) return onTextMessage(exchange, *body.request, verified);
  return offerFiles(exchange, *body.request, verified);
}

std::optional<Receiver::Refusal> Receiver::openPrepareLocked(const Exchange& exchange,
                                                             const std::optional<std::string>& givenPin) {
  if (stopping_) return Refusal{503, "Shutting down"};
  switch (pinLock_.check(exchange.peer, givenPin, pin_, steadyNow())) {
    case PinVerdict::pass:
      break;
    case PinVerdict::required:
      return Refusal{401, "PIN required"};
    case PinVerdict::wrong:
      return Refusal{401, "Invalid PIN"};
    case PinVerdict::wrongLocked:
      return Refusal{429, "Invalid PIN"};
    case PinVerdict::tooManyAttempts:
      return Refusal{429, "Too many attempts"};
  }
  if (session_ || !reservations_.take(exchange.peer, bodySize(exchange.head))) {
    return Refusal{409, "Blocked by another session"};
  }
  return std::nullopt;
}

Receiver::PrepareBody Receiver::readPrepareBody(const Exchange& exchange) {
  // Nothing that other senders wait for is held until a whole body is in. Declared
  // first, the reservation goes last: the body and its tree are gone by then.
  BodyReservation reservation(*this, exchange.peer);
  PrepareBody parsed;
  std::string body;
  parsed.read = readSmallBody(exchange, kBodyLimit, &body);
  if (parsed.read != http::ReadResult::Ok) return parsed;
  reservation.awaitParsingTurn();
  // Counted once here (too many tokens has an answer of its own), then parsed.
  parsed.tooManyTokens = !withinTokenLimit(body, kPrepareUploadTokenLimit);
  if (parsed.tooManyTokens) return parsed;
  std::optional<base::Json> json = base::Json::parse(body);
  parsed.tooManyFiles = json && declaredFileCount(*json) > kMaxDeclaredFiles;
  if (json && !parsed.tooManyFiles) parsed.request = parsePrepareUpload(*json);
  return parsed;
}

bool Receiver::onTextMessage(const Exchange& exchange, const PrepareUploadRequest& request, bool verified) {
  TextMessage text;
  bool takes = true;
  bool limited = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    SteadyNanos now = steadyNow();
    // The address's own interval first: a sender refused for it uses up nothing of
    // what all senders share.
    limited = !textLimit_.take(exchange.peer, now) || !allTexts_.take(now);
    if (!limited) {
      text.id = nextId_++;
      takes = takesTexts_;
    }
  }
  // Answered outside the mutex: a peer that reads slowly holds up nobody else.
  if (limited) return answerError(exchange.stream, 429, "Too many messages", false);
  text.sender = request.info;
  text.text = request.files.front().preview;
  text.address = exchange.peer;
  text.verified = verified;
  if (callbacks_.textMessage) callbacks_.textMessage(text);
  if (!takes) return answerError(exchange.stream, 403, "Rejected", false);
  return http::writeResponse(exchange.stream, 204, "", "", false);
}

bool Receiver::offerFiles(const Exchange& exchange, PrepareUploadRequest& request, bool verified) {
  auto session = std::make_shared<ReceiveSession>();
  for (const FileInfo& file : request.files) {
    std::optional<std::u16string> path = safeRelativePath(file.fileName);
    if (!path) return answerError(exchange.stream, 400, "Invalid file name", false);
    session->paths.push_back(std::move(*path));
  }
  takeDeclared(*session, request);
  // The fingerprint a certificate proved; a sender without one is known by address.
  const std::string proven = verified ? exchange.peerFingerprint : "";
  std::u16string folder;
  std::optional<Refusal> refusal = checkDestination(exchange, session->sender, session->totalBytes, proven, &folder);
  if (refusal) return answerError(exchange.stream, refusal->status, refusal->message, false);

  session->senderAddress = exchange.peer;
  session->verified = verified;
  session->folder = std::move(folder);
  std::optional<SessionHold> hold;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal = makeCurrentLocked(session, proven, exchange.socket);
    if (!refusal) hold.emplace(*this, session, kNoSocket);
  }
  if (refusal) return answerError(exchange.stream, refusal->status, refusal->message, false);
  if (callbacks_.incomingRequest) callbacks_.incomingRequest(session->incomingRequest());
  return settleAnswer(exchange, session);
}

std::optional<Receiver::Refusal> Receiver::checkDestination(const Exchange& exchange, const DeviceInfo& sender,
                                                            std::uint64_t total, const std::string& proven,
                                                            std::u16string* folder) {
  const std::string& peer = exchange.peer;
  bool blocked = false;
  std::uint64_t reserve = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    SteadyNanos now = steadyNow();
    blocked = senders_.blocked(peer, now) || quickCancels_.refused(peer, proven, now);
    *folder = folder_;
    reserve = reserve_;
  }
  if (blocked) return Refusal{429, "Too many requests"};
  if (!folderUsable(*folder)) {
    reportRefusal(ReceiveOutcome::Kind::noFolder, peer, sender, total);
    return Refusal{403, "Save location unavailable"};
  }
  std::uint64_t free = freeSpace(*folder);
  if (free != 0 && free < plusReserve(total, reserve)) {
    reportRefusal(ReceiveOutcome::Kind::noSpace, peer, sender, total);
    return Refusal{403, "Not enough space"};
  }
  return std::nullopt;
}

std::optional<Receiver::Refusal> Receiver::makeCurrentLocked(const SessionPtr& session, const std::string& proven,
                                                             SocketHandle socket) {
  if (session_ || stopping_) return Refusal{409, "Blocked by another session"};
  SteadyNanos now = steadyNow();
  // Asked again as it would become current: requests cancelled meanwhile may have
  // shown a flood that this one belongs to.
  if (quickCancels_.refused(session->senderAddress, proven, now)) return Refusal{429, "Too many requests"};
  session->id = nextId_++;
  session->madeAt = now;
  session->deadline = now + timings_.answerTime;
  session_ = session;
  // Lifted while the user decides.
  connections_.lift(socket);
  return std::nullopt;
}

bool Receiver::settleAnswer(const Exchange& exchange, const SessionPtr& session) {
  using Kind = ReceiveOutcome::Kind;
  std::optional<ReceiveOutcome> outcome;  // none when accepted, or ended some other way meanwhile
  std::string answerBody;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::optional<Kind> ending = awaitAnswer(lock, session, exchange.socket)) {
      outcome = endLocked(session, *ending);
    } else if (!session->ended) {
      answerBody = acceptLocked(*session);
    }
  }
  if (outcome) reportEnd(session, outcome);

  if (!answerBody.empty()) return http::writeResponse(exchange.stream, 200, answerBody, http::kJsonType, false);
  switch (outcome ? outcome->kind : Kind::stoppedHere) {
    case Kind::cancelledThere:
      return false;
    case Kind::unanswered:
      return answerError(exchange.stream, 403, "No answer", false);
    case Kind::declinedHere:
      return answerError(exchange.stream, 403, "Rejected", false);
    default:  // stopped here, or ended some other way
      return answerError(exchange.stream, 403, "Cancelled", true);
  }
}

std::optional<ReceiveOutcome::Kind> Receiver::awaitAnswer(std::unique_lock<std::mutex>& lock, const SessionPtr& session,
                                                          SocketHandle socket) {
  using Kind = ReceiveOutcome::Kind;
  while (!session->ended) {
    SteadyNanos now = steadyNow();
    if (session->answered || stopping_ || now >= session->deadline) break;
    SteadyNanos wait = std::min(timings_.answerPoll, session->deadline - now);
    answerChanged_.wait_for(lock, std::chrono::nanoseconds(wait));
    if (session->ended || session->answered || stopping_) break;
    // Readable while it waits for its answer: the sender hung up (or sent more).
    lock.unlock();
    bool hungUp = connectionReadable(socket);
    lock.lock();
    if (hungUp) return Kind::cancelledThere;
  }
  if (session->ended) return std::nullopt;
  if (stopping_) return Kind::stoppedHere;
  if (!session->answered) return Kind::unanswered;
  if (!session->accepted) return Kind::declinedHere;
  return std::nullopt;
}

std::string Receiver::acceptLocked(ReceiveSession& session) {
  session.sessionId = randomHex(kTokenBytes);
  session.phase = SessionPhase::receiving;
  session.lastProgress = steadyNow();
  session.store.emplace(session.folder);
  base::Json tokens{base::Json::Object{}};
  for (const FileInfo& file : session.files) {
    std::string token = randomHex(kTokenBytes);
    session.tokens[file.id] = token;
    tokens.set(file.id, token);
  }
  return base::Json::makeObject({{"sessionId", session.sessionId}, {"files", tokens}}).dump();
}

}  // namespace localsend
