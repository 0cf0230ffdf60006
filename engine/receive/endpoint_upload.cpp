// The upload endpoint: one request per file of the accepted session, written
// through a hidden partial file that is checked and renamed into place. A file
// that fails leaves nothing behind and takes its bytes off the session's count.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/http/query.h"
#include "engine/http/response.h"
#include "engine/receive/partial_file.h"
#include "engine/receive/receiver.h"
#include "base/log.h"

namespace localsend {
namespace {

std::string queryValue(const std::map<std::string, std::string>& query, const std::string& name) {
  auto found = query.find(name);
  return found == query.end() ? std::string() : found->second;
}

}  // namespace

bool Receiver::upload(const Exchange& exchange) {
  auto query = http::parseQuery(exchange.head.query);
  std::string sessionId = queryValue(query, "sessionId");
  std::string fileId = queryValue(query, "fileId");
  std::string token = queryValue(query, "token");

  SessionPtr session;
  std::size_t index = 0;
  std::u16string target;
  int status = 0;
  std::string_view message;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.lift(exchange.socket);
    session = session_;
    if (!session || !session->takesUploadFrom(exchange.peer, sessionId)) {
      status = 403, message = "Invalid session";
    } else if (auto found = session->fileIndex.find(fileId);
               found == session->fileIndex.end() || !sameSecret(token, session->tokens[fileId])) {
      status = 403, message = "Invalid token";
    } else if (session->states[found->second] != FileState::waiting) {
      status = 409, message = "Already received";
    } else {
      index = found->second;
      target = session->store->targetPath(session->paths[index]);
      session->uploadSockets.insert(exchange.socket);
      session->states[index] = FileState::receiving;
      session->lastProgress = steadyNow();
      session->active += 1;
    }
  }
  if (status != 0) {
    return http::refuseUnread(exchange.stream, exchange.reader, exchange.head, exchange.socket, status, message);
  }
  struct Leave {
    Receiver* receiver;
    const SessionPtr& session;
    SocketHandle socket;
    ~Leave() { receiver->leaveSession(session, socket); }
  } leave{this, session, exchange.socket};

  const FileInfo& file = session->files[index];
  std::string reason;
  std::optional<PartialFile> partial = PartialFile::create(target, file.size, file.sha256, session->folder, &reason);
  bool thisSide = false;
  if (partial) {
    partial->setTimes(file.metadata);
  } else {
    base::logWarning("a received file could not be made: " + reason);
    reason.clear();  // already told
    thisSide = true;
  }

  bool writeFailed = false;
  http::BodySink sink = [&](const char* data, std::size_t length) {
    if (session->ended.load()) return false;
    if (!partial->write(std::string_view(data, length))) {
      writeFailed = true;
      return false;
    }
    session->receivedBytes.fetch_add(length);
    return true;
  };
  // The body is read straight into the file's buffers.
  http::BodyRoom room = [&partial]() { return partial->room(); };
  http::ReadResult read = http::ReadResult::Broken;
  if (partial) read = exchange.reader.body(exchange.head, true, file.size, sink, nullptr, &room);
  if (writeFailed) thisSide = true;

  bool saved = false;
  std::int32_t failureClass = thisSide ? kThisSide : kSenderSide;
  std::u16string finalPath;
  if (partial) {
    if (read != http::ReadResult::Ok || session->ended.load()) {
      partial->discard();
    } else {
      std::string origin = "https://" + exchange.peer + ":" + std::to_string(session->sender.port) + "/";
      saved = partial->finish(origin, &finalPath, &reason, &failureClass);
      if (!saved && failureClass == kThisSide) thisSide = true;
    }
  }

  bool endedBefore = false;
  std::optional<ReceiveOutcome> outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session->uploadSockets.erase(exchange.socket);
    session->lastProgress = steadyNow();
    endedBefore = session->ended.load();
    if (saved) {
      session->states[index] = FileState::saved;
      session->saved.push_back(finalPath);
    } else {
      session->states[index] = FileState::failed;
      // The bytes this upload counted come off again.
      std::uint64_t counted = partial ? partial->written() : 0;
      session->receivedBytes.fetch_sub(std::min(counted, session->receivedBytes.load()));
      if (!endedBefore) session->failure = std::max(session->failure, failureClass);
    }
    if (!endedBefore && session->allTried()) {
      bool allSaved = session->missing() == 0;
      outcome = endLocked(session, allSaved ? ReceiveOutcome::Kind::done : ReceiveOutcome::Kind::incomplete);
    }
  }
  if (!saved && !reason.empty()) base::logWarning("a received file was dropped: " + reason);
  reportEnd(session, outcome);

  if (saved) return http::writeResponse(exchange.stream, 200, "", "", false);
  int failStatus = thisSide ? 500 : 400;
  if (endedBefore)
    http::writeError(exchange.stream, 403, "Cancelled", true);
  else if (read == http::ReadResult::TooLarge)
    http::writeError(exchange.stream, failStatus, "More than declared", true);
  else
    http::writeError(exchange.stream, failStatus, "Upload failed", true);
  return false;
}

}  // namespace localsend
