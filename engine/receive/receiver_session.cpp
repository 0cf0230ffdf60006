// How a receive session ends: once, with one outcome kind, its running uploads cut
// off, the sender remembered when it was turned away, and the folders it made
// removed again once no request works on it any more.
#include <string>
#include <utility>
#include <vector>

#include "engine/receive/receiver.h"
#include "engine/receive/receive_folder.h"
#include "base/log.h"

namespace localsend {

// Callers hold mutex_. The exchange on ended lets one caller through, so a session gets one
// outcome however many threads try to end it; the rest get nullopt. The outcome is returned rather
// than reported here, because callbacks must run without the lock.
std::optional<ReceiveOutcome> Receiver::endLocked(const SessionPtr& session, ReceiveOutcome::Kind kind) {
  if (session->ended.exchange(true)) return std::nullopt;
  // Uploads blocked on these sockets fail at once. The handles are only shut down: each
  // SessionHold takes its own out of the set, and the connection thread closes it.
  for (SocketHandle socket : session->uploadSockets) shutdownSocket(socket);
  if (session_ == session) session_.reset();
  using Kind = ReceiveOutcome::Kind;
  // Only a request still awaiting its answer counts against the sender. With the default
  // quickCancel of 5 s, a cancel 3 s after madeAt is noted in both senders_ and quickCancels_, one
  // after 6 s in senders_ alone.
  if (session->phase == SessionPhase::asking &&
      (kind == Kind::declinedHere || kind == Kind::unanswered || kind == Kind::cancelledThere)) {
    SteadyNanos now = steadyNow();
    senders_.noteEnded(session->senderAddress, kind == Kind::cancelledThere, now);
    if (kind == Kind::cancelledThere && now - session->madeAt < timings_.quickCancel) {
      quickCancels_.note(session->senderAddress, session->verified ? session->sender.fingerprint : "", now);
    }
  }
  // tidy() dereferences store without a check and relies on this condition.
  session->tidy = kind != Kind::done && session->store.has_value();
  answerChanged_.notify_all();
  return session->outcome(kind);
}

// Call without mutex_, since tidy() locks it; a null outcome means another caller ended the
// session and reports it.
void Receiver::reportEnd(const SessionPtr& session, const std::optional<ReceiveOutcome>& outcome) {
  if (!outcome) return;
  if (callbacks_.receiveOutcome) callbacks_.receiveOutcome(*outcome);
  base::guardedStep("tidying up", [&] { tidy(session); });
}

bool Receiver::finish(const SessionPtr& session, ReceiveOutcome::Kind kind) {
  std::optional<ReceiveOutcome> outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome = endLocked(session, kind);
  }
  reportEnd(session, outcome);
  return outcome.has_value();
}

// Runs both at the session's end and as each hold goes, so whichever comes last finds active at 0
// and does the work. Clearing the flag under the lock keeps a second caller from repeating it.
void Receiver::tidy(const SessionPtr& session) {
  std::vector<std::u16string> folders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!session->tidy || session->active > 0) return;
    session->tidy = false;
    folders = session->store->madeFolders();
  }
  for (const std::u16string& folder : folders) removeEmptyFolders(folder);
}

// Takes no lock itself, so it must be built with mutex_ held.
Receiver::SessionHold::SessionHold(Receiver& receiver, SessionPtr session, SocketHandle uploadSocket)
    : receiver_(receiver), session_(std::move(session)), uploadSocket_(uploadSocket) {
  if (uploadSocket_ != kNoSocket) session_->uploadSockets.insert(uploadSocket_);
  session_->active += 1;
}

// Must run with mutex_ free. The inner block releases it before tidy() locks it again.
Receiver::SessionHold::~SessionHold() {
  {
    std::lock_guard<std::mutex> lock(receiver_.mutex_);
    if (uploadSocket_ != kNoSocket) session_->uploadSockets.erase(uploadSocket_);
    session_->active -= 1;
    receiver_.activity_.notify_all();
  }
  base::guardedStep("tidying up", [&] { receiver_.tidy(session_); });
}

void Receiver::reportRefusal(ReceiveOutcome::Kind kind, const std::string& peer, const DeviceInfo& sender,
                             std::uint64_t totalBytes) {
  ReceiveOutcome outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Claims the address's turn to report; when refused, the callback is skipped.
    if (!senders_.takeReport(peer, steadyNow())) return;
    outcome.folder = folder_;
  }
  outcome.kind = kind;
  outcome.sender = sender;
  outcome.bytes = totalBytes;
  outcome.address = peer;
  if (callbacks_.receiveOutcome) callbacks_.receiveOutcome(outcome);
}

}  // namespace localsend
