// The upload endpoint: one request per file of the accepted session, in three
// steps: the claim of the file, its body written through a hidden partial file that
// is checked and renamed into place, and the settling of the session's counts. A
// file that fails leaves nothing behind and takes its bytes off the session's count.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/http/response.h"
#include "engine/receive/partial_file.h"
#include "engine/receive/receiver.h"
#include "base/log.h"

namespace localsend {
namespace {

const std::string& queryValue(const std::map<std::string, std::string>& query, const std::string& name) {
  static const std::string kMissing;
  auto found = query.find(name);
  return found == query.end() ? kMissing : found->second;
}

}  // namespace

// The file an upload is for, as its claim found it.
struct Receiver::UploadClaim {
  SessionPtr session;
  std::size_t index = 0;
  std::u16string target;  // where the store puts the file
};

// How one upload's body went.
struct Receiver::ReceivedFile {
  http::ReadResult read = http::ReadResult::Broken;
  bool saved = false;
  bool thisSide = false;  // the file could not be made, written or renamed here
  std::int32_t failureClass = kSenderSide;
  std::uint64_t counted = 0;  // bytes this upload added to the session's count
  std::u16string finalPath;
  std::string reason;  // the store's reason for a dropped file, not yet logged
};

bool Receiver::upload(const Exchange& exchange) {
  // Declared first, the hold goes last: once the answer has been written.
  std::optional<SessionHold> hold;
  UploadClaim claim;
  std::optional<Refusal> refusal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.lift(exchange.socket);
    refusal = claimUploadLocked(exchange, &claim);
    if (!refusal) hold.emplace(*this, claim.session, exchange.socket);
  }
  if (refusal) {
    return http::refuseUnread(exchange.stream, exchange.reader, exchange.head, exchange.socket, refusal->status,
                              refusal->message);
  }

  ReceivedFile file = receiveFile(exchange, claim);
  bool endedBefore = false;
  std::optional<ReceiveOutcome> outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome = settleUploadLocked(claim, file, exchange.socket, &endedBefore);
  }
  if (!file.saved && !file.reason.empty()) base::logWarning("a received file was dropped: " + file.reason);
  reportEnd(claim.session, outcome);

  if (file.saved) return http::writeResponse(exchange.stream, 200, "", "", false);
  int failStatus = file.thisSide ? 500 : 400;
  if (endedBefore)
    http::writeError(exchange.stream, 403, "Cancelled", true);
  else if (file.read == http::ReadResult::TooLarge)
    http::writeError(exchange.stream, failStatus, "More than declared", true);
  else
    http::writeError(exchange.stream, failStatus, "Upload failed", true);
  return false;
}

std::optional<Receiver::Refusal> Receiver::claimUploadLocked(const Exchange& exchange, UploadClaim* claim) {
  const std::map<std::string, std::string>& query = exchange.query;
  const SessionPtr& session = session_;
  if (!session || !session->takesUploadFrom(exchange.peer, queryValue(query, "sessionId"))) {
    return Refusal{403, "Invalid session"};
  }
  const std::string& fileId = queryValue(query, "fileId");
  auto found = session->fileIndex.find(fileId);
  if (found == session->fileIndex.end() || !sameSecret(queryValue(query, "token"), session->tokens[fileId])) {
    return Refusal{403, "Invalid token"};
  }
  if (session->states[found->second] != FileState::waiting) return Refusal{409, "Already received"};
  claim->session = session;
  claim->index = found->second;
  claim->target = session->store->targetPath(session->paths[claim->index]);
  session->states[claim->index] = FileState::receiving;
  session->lastProgress = steadyNow();
  return std::nullopt;
}

Receiver::ReceivedFile Receiver::receiveFile(const Exchange& exchange, const UploadClaim& claim) {
  ReceiveSession& session = *claim.session;
  const FileInfo& declared = session.files[claim.index];
  ReceivedFile received;
  std::optional<PartialFile> partial =
      PartialFile::create(claim.target, declared.size, declared.sha256, session.folder, &received.reason);
  if (!partial) {
    base::logWarning("a received file could not be made: " + received.reason);
    received.reason.clear();  // already told
    received.thisSide = true;
    received.failureClass = kThisSide;
    return received;
  }
  partial->setTimes(declared.metadata);

  bool writeFailed = false;
  http::BodySink sink = [&](const char* data, std::size_t length) {
    if (session.ended.load()) return false;
    if (!partial->write(std::string_view(data, length))) {
      writeFailed = true;
      return false;
    }
    session.receivedBytes.fetch_add(length);
    return true;
  };
  // The body is read straight into the file's buffers.
  http::BodyRoom room = [&partial]() { return partial->room(); };
  received.read = exchange.reader.body(exchange.head, true, declared.size, sink, nullptr, &room);
  received.thisSide = writeFailed;
  received.failureClass = writeFailed ? kThisSide : kSenderSide;
  if (received.read != http::ReadResult::Ok || session.ended.load()) {
    partial->discard();
  } else {
    std::string origin = "https://" + exchange.peer + ":" + std::to_string(session.sender.port) + "/";
    received.saved = partial->finish(origin, &received.finalPath, &received.reason, &received.failureClass);
    if (!received.saved && received.failureClass == kThisSide) received.thisSide = true;
  }
  received.counted = partial->written();
  return received;
}

std::optional<ReceiveOutcome> Receiver::settleUploadLocked(const UploadClaim& claim, const ReceivedFile& file,
                                                           SocketHandle socket, bool* endedBefore) {
  ReceiveSession& session = *claim.session;
  session.uploadSockets.erase(socket);
  session.lastProgress = steadyNow();
  *endedBefore = session.ended.load();
  if (file.saved) {
    session.states[claim.index] = FileState::saved;
    session.saved.push_back(file.finalPath);
  } else {
    session.states[claim.index] = FileState::failed;
    // The bytes this upload counted come off again.
    session.receivedBytes.fetch_sub(std::min(file.counted, session.receivedBytes.load()));
    if (!*endedBefore) session.failure = std::max(session.failure, file.failureClass);
  }
  if (*endedBefore || !session.allTried()) return std::nullopt;
  bool allSaved = session.missing() == 0;
  return endLocked(claim.session, allSaved ? ReceiveOutcome::Kind::done : ReceiveOutcome::Kind::incomplete);
}

}  // namespace localsend
