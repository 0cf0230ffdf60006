#include "engine/receive/receiver.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "engine/receive/memory_release.h"
#include "engine/security/tls_channel.h"
#include "base/log.h"

namespace localsend {
namespace {

// Workers kept waiting between connections: enough for a sender's uploads one after
// another and a few requests beside them, few enough that a burst leaves little behind.
constexpr std::size_t kWaitingWorkers = 4;

}  // namespace

Receiver::Receiver(const TlsCredentials& credentials, ReceiverCallbacks callbacks, ReceiverTimings timings)
    : credentials_(credentials),
      callbacks_(std::move(callbacks)),
      timings_(timings),
      rateLimiter_(timings.rateWindow),
      pinLock_(timings.pinLockout, timings.pinFloodWindow, timings.pinFloodLockout),
      textLimit_(timings.textInterval),
      senders_(timings.senderBlock, timings.cancelMemory, timings.reportInterval),
      allTexts_(timings.allTextsWindow),
      quickCancels_(timings.quickCancelBlock, timings.quickCancelWindow),
      connectionPool_(ConnectionTable::kMaxConnections, kWaitingWorkers, releaseThreadTlsState) {}

Receiver::~Receiver() {
  stopListening();
  base::guardedStep("cancelling", [&] {
    SessionPtr session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session = session_;
    }
    if (session) finish(session, ReceiveOutcome::Kind::stoppedHere);
  });
  startStopping();
  endConnections(steadyNow() + timings_.endWait);
  // A connection still running is held up outside the receiver's sockets (a callback,
  // the disk); its socket is shut down, so it ends once that returns, and the pool's
  // destruction (first of the members) joins its worker.
  bool late = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    late = connectionsRunning_ > 0;
  }
  if (late) base::logWarning("connections did not end in time; waiting for them");
}

void Receiver::configure(const DeviceInfo& info, const std::string& pin, const std::u16string& folder,
                         std::uint64_t reserve) {
  std::lock_guard<std::mutex> lock(mutex_);
  ownInfo_ = info;
  // While listening, the port really bound wins: on fallback port 53318 the device info keeps
  // 53318 even if info names 53317.
  if (port_ != 0) ownInfo_.port = port_;
  pin_ = pin;
  folder_ = folder;
  reserve_ = reserve;
}

std::optional<IncomingRequest> Receiver::pendingRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!session_ || session_->phase != SessionPhase::asking || session_->answered) return std::nullopt;
  return session_->incomingRequest();
}

std::optional<ReceiveProgress> Receiver::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!session_) return std::nullopt;
  // An accepted answer already counts as receiving, which covers the moment before the waiting
  // request wakes and changes the phase.
  bool receiving = session_->phase == SessionPhase::receiving || (session_->answered && session_->accepted);
  if (!receiving) return std::nullopt;
  return session_->progress();
}

bool Receiver::answer(std::uint64_t id, bool accept) {
  std::lock_guard<std::mutex> lock(mutex_);
  const SessionPtr& session = session_;
  // The id keeps a late click from answering a newer request. The deadline is tested here too,
  // since the waiting request may not have ended the session yet.
  if (!session || session->ended || session->id != id || session->phase != SessionPhase::asking || session->answered ||
      steadyNow() >= session->deadline) {
    return false;
  }
  session->answered = true;
  session->accepted = accept;
  answerChanged_.notify_all();
  return true;
}

bool Receiver::cancelReceive() {
  SessionPtr session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = session_;
  }
  if (!session) return false;
  finish(session, ReceiveOutcome::Kind::stoppedHere);
  // True means a session was there, even one that had already ended; the overload with an id is
  // stricter.
  return true;
}

bool Receiver::cancelReceive(std::uint64_t id) {
  SessionPtr session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids start at 1, so 0 matches no session.
    if (id == 0 || !session_ || session_->id != id || session_->ended) return false;
    session = session_;
  }
  // Another thread may end the session once the lock is gone, so finish decides the result.
  return finish(session, ReceiveOutcome::Kind::stoppedHere);
}

void Receiver::stopReceiving(int waitMilliseconds) {
  // One end time covers both waits: of 500 ms, requests that take 300 leave 200 for the
  // connections. A negative wait counts as zero.
  const SteadyNanos until = steadyNow() + std::max(waitMilliseconds, 0) * kMillisecond;
  stopListening();
  SessionPtr session = startStopping();
  if (session) {
    finish(session, ReceiveOutcome::Kind::stoppedHere);
    // The requests working on it give their last answers before the connections go.
    std::unique_lock<std::mutex> lock(mutex_);
    awaitActivity(lock, until, [&] { return session->active <= 0; });
  }
  endConnections(until);
}

SessionPtr Receiver::startStopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the same lock that reads session_, so no newer session can follow the one returned:
  // makeCurrentLocked refuses once stopping.
  stopping_ = true;
  answerChanged_.notify_all();
  return session_;
}

void Receiver::tick() {
  SessionPtr ending;
  ReceiveOutcome::Kind kind = ReceiveOutcome::Kind::unanswered;
  bool release = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads and clears the flag in one step, so connections that end later are left for the next
    // tick.
    release = std::exchange(connectionsEnded_, false);
    SteadyNanos now = steadyNow();
    // The connection's own thread sees its socket fail and ends; it closes the socket.
    for (SocketHandle socket : connections_.takeExpired(now)) shutdownSocket(socket);
    const SessionPtr& session = session_;
    if (session && !session->ended) {
      if (session->phase == SessionPhase::asking) {
        // The waiting request ends it at the deadline; this is the fallback.
        if (now - session->deadline >= timings_.answerFallback) ending = session;
      } else {
        // The stall clock restarts only when sample reports true; a session without that for
        // longer than timings_.stall ends as incomplete.
        if (session->sample(now)) session->lastProgress = now;
        if (now - session->lastProgress > timings_.stall) {
          ending = session;
          kind = ReceiveOutcome::Kind::incomplete;
        }
      }
    }
  }
  // Runs after the lock is released, with the kind still unanswered unless the stall branch
  // changed it.
  if (ending) finish(ending, kind);
  joinEndedConnections();
  // At most once a tick, so a flood of connections costs one trim a second.
  if (release) releaseFreedMemory();
}

}  // namespace localsend
