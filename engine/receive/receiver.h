// The receiving side of the engine: the HTTPS server on the first free port from
// 53317 to 53320 (one listening socket per allowed network address), the LocalSend
// endpoints, the one receive session that may exist at a time, and the records and
// callbacks through which the plug-in sees requests, texts, progress and outcomes.
// The plug-in core makes one, calls listen on every network pass, tick every
// second, and stops it.
//
// Threads: one accept thread per listener, a pool of connection workers (one per
// connection being served, at most 32; a few wait for the next connection), and the
// callers of the public operations. Every thread is joined: accept threads when their
// listener goes, workers that left the pool by the next admission or tick, and the
// rest when the receiver stops. One mutex guards everything; it is never
// held during socket reads or writes, a handshake, file work, a join or a callback,
// so callbacks may call back into the receiver.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/core/port.h"
#include "engine/http/reader.h"
#include "engine/http/socket.h"
#include "engine/receive/admission.h"
#include "engine/receive/connection_pool.h"
#include "engine/receive/rate_limit.h"
#include "engine/receive/receiver_records.h"
#include "engine/receive/receiver_timings.h"
#include "engine/receive/session.h"
#include "engine/receive/session_limits.h"

namespace localsend {

class TlsCredentials;

// The most a request body other than prepare-upload and upload may hold.
inline constexpr std::uint64_t kSmallBodyLimit = 0x10000;
inline constexpr std::uint16_t kLastPort = 53320;
// Bytes that must stay free on the receive folder's disk after a receive.
inline constexpr std::uint64_t kDefaultReserve = 1073741824;

class Receiver {
 public:
  // credentials is the server side and must outlive the receiver. timings are the
  // real values unless a test shortens them.
  Receiver(const TlsCredentials& credentials, ReceiverCallbacks callbacks, ReceiverTimings timings = {});
  // Stops as stopReceiving does with the end wait of the timings, then joins every
  // thread still running: the shut-down sockets make each end, whatever it waited on.
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Listens on the networks' addresses; gives the port, 0 when none. allowReturn
  // lets a receiver on a fallback port move back to preferred when it is free;
  // the caller sets it only while no transfer is going on.
  int listen(const std::vector<Network>& networks, int preferred, bool allowReturn);
  int port() const;
  std::vector<std::string> listeningAddresses() const;
  void stopListening();
  // Stops for good: no more connections, the session ends as stoppedHere, and its
  // requests may give their last answers; then every connection is shut down. The
  // call returns within waitMilliseconds, having joined every worker not still
  // serving a connection by then (destruction joins the rest).
  void stopReceiving(int waitMilliseconds);

  // Deadlines of connections and of the user's answer, speed samples, stalls.
  void tick();

  void configure(const DeviceInfo& info, const std::string& pin, const std::u16string& folder, std::uint64_t reserve);
  // A receiver that takes no texts (a command that only searches) answers each text
  // with 403 "Rejected" once the text-message callback has seen it.
  void declineTexts() {
    std::lock_guard<std::mutex> lock(mutex_);
    takesTexts_ = false;
  }
  std::optional<IncomingRequest> pendingRequest() const;
  std::optional<ReceiveProgress> progress() const;
  bool answer(std::uint64_t id, bool accept);
  bool cancelReceive();
  // Ends the session only when it is the one with this id and has not ended; gives
  // whether it did, so a stale Cancel never ends a newer receive.
  bool cancelReceive(std::uint64_t id);

 private:
  struct Listener {
    std::string addressText;
    std::uint32_t address = 0;
    std::int32_t prefixLength = 0;
    Socket socket;
    std::thread acceptThread;
  };

  // One request as the endpoints see it.
  struct Exchange {
    http::Stream& stream;
    http::Reader& reader;
    const http::Head& head;
    const std::string& peer;
    SocketHandle socket;
    const std::string& peerFingerprint;               // empty when the peer showed no certificate
    const std::map<std::string, std::string>& query;  // the head's, parsed once
  };

  // What an endpoint refuses with: the status and the message of the error body.
  struct Refusal {
    int status = 0;
    std::string_view message;
  };

  // One request's hold on a session: while it lives the session counts the request
  // as active (an upload's socket among those cut off when the session ends). Made
  // under the mutex; its end, outside the mutex, is the request leaving: active
  // down, the activity signal, and the tidy step.
  class SessionHold {
   public:
    // Requires: mutex_ held.
    SessionHold(Receiver& receiver, SessionPtr session, SocketHandle uploadSocket);
    ~SessionHold();
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

   private:
    Receiver& receiver_;
    SessionPtr session_;
    SocketHandle uploadSocket_;
  };

  // Server half (receiver_listen.cpp, receiver_connection.cpp).
  void acceptLoop(Listener* listener);
  bool admit(Socket& connection, const std::string& peer);
  void serveConnection(SocketHandle socket, const std::string& peer);
  // The last step of a connection: the socket leaves the table and closes, and the
  // connection no longer counts as running.
  void connectionEnded(SocketHandle socket, const std::string& peer);
  // Joins the workers that left the pool; never under the mutex.
  void joinEndedConnections();
  // Stopping: sets stopping, wakes whoever waits for an answer, gives the session.
  SessionPtr startStopping();
  // Shuts every connection down, waits until all have ended or until has come, and
  // joins every worker that is not still serving one.
  void endConnections(SteadyNanos until);
  // Requires: lock holds mutex_. Waits for activity until done() holds or until has come.
  template <typename Done>
  bool awaitActivity(std::unique_lock<std::mutex>& lock, SteadyNanos until, Done done) {
    return activity_.wait_for(lock, std::chrono::nanoseconds(std::max<SteadyNanos>(until - steadyNow(), 0)), done);
  }
  bool allowRequest(const http::Head& head, const std::map<std::string, std::string>& query, const std::string& peer);
  bool route(const Exchange& exchange);
  bool onInfo(const Exchange& exchange);
  void setDeadline(SocketHandle socket, SteadyNanos deadline);
  // Reads the body of a request other than an upload (dropped when text is null); its
  // head's short deadline gives way to the request deadline once it has come.
  http::ReadResult readSmallBody(const Exchange& exchange, std::uint64_t limit, std::string* text);

  // Endpoints (endpoint_*.cpp).
  bool onRegister(const Exchange& exchange);
  bool onPrepareUpload(const Exchange& exchange);
  bool upload(const Exchange& exchange);
  bool onCancel(const Exchange& exchange);

  // The steps of prepare-upload (endpoint_prepare_upload.cpp), in their order.
  class BodyReservation;
  struct PrepareBody;
  // Requires: mutex_ held. Stopping, the PIN, one session at a time, one reservation
  // per address; the reservation is taken when the request passes.
  std::optional<Refusal> openPrepareLocked(const Exchange& exchange, const std::optional<std::string>& givenPin);
  // Reads and parses the body under the reservation, which it gives back.
  PrepareBody readPrepareBody(const Exchange& exchange);
  bool onTextMessage(const Exchange& exchange, const PrepareUploadRequest& request, bool verified);
  bool offerFiles(const Exchange& exchange, PrepareUploadRequest& request, bool verified);
  // Blocked senders, then the folder and its free space (a refusal of these two is
  // also reported as an outcome); gives the folder to receive into.
  std::optional<Refusal> checkDestination(const Exchange& exchange, const DeviceInfo& sender, std::uint64_t total,
                                          const std::string& proven, std::u16string* folder);
  // Requires: mutex_ held. The session becomes the current one unless another did
  // meanwhile, the receiver stops, or a flood of quick cancels now covers the sender.
  std::optional<Refusal> makeCurrentLocked(const SessionPtr& session, const std::string& proven, SocketHandle socket);
  // Waits for the user, ends the session or accepts it, and answers the sender.
  bool settleAnswer(const Exchange& exchange, const SessionPtr& session);
  // Requires: lock holds mutex_; it is let go only while the socket is looked at.
  // Gives how the session is to end, or nothing when it was accepted or has ended.
  std::optional<ReceiveOutcome::Kind> awaitAnswer(std::unique_lock<std::mutex>& lock, const SessionPtr& session,
                                                  SocketHandle socket);
  // Requires: mutex_ held. The session starts receiving; gives the answer's body.
  std::string acceptLocked(ReceiveSession& session);

  // The steps of upload (endpoint_upload.cpp).
  struct UploadClaim;
  struct ReceivedFile;
  // Requires: mutex_ held. The session, the file and its token; the file's state
  // must still be waiting. Fills claim when the upload may come.
  std::optional<Refusal> claimUploadLocked(const Exchange& exchange, UploadClaim* claim);
  ReceivedFile receiveFile(const Exchange& exchange, const UploadClaim& claim);
  // Requires: mutex_ held. The file's state, the session's counts, and the session's
  // end once every file was tried; endedBefore says it had ended before.
  std::optional<ReceiveOutcome> settleUploadLocked(const UploadClaim& claim, const ReceivedFile& file,
                                                   SocketHandle socket, bool* endedBefore);

  // Session ends (receiver_session.cpp).
  // Requires: mutex_ held. Ends the session; gives its outcome when this call ended it.
  std::optional<ReceiveOutcome> endLocked(const SessionPtr& session, ReceiveOutcome::Kind kind);
  // Outside the mutex: reports an outcome made by endLocked, then tidies.
  void reportEnd(const SessionPtr& session, const std::optional<ReceiveOutcome>& outcome);
  bool finish(const SessionPtr& session, ReceiveOutcome::Kind kind);
  void tidy(const SessionPtr& session);
  void reportRefusal(ReceiveOutcome::Kind kind, const std::string& peer, const DeviceInfo& sender,
                     std::uint64_t totalBytes);

  const TlsCredentials& credentials_;
  const ReceiverCallbacks callbacks_;
  const ReceiverTimings timings_;

  mutable std::mutex mutex_;
  std::condition_variable answerChanged_;  // the user's answer, a session's end, stopping
  std::condition_variable activity_;       // a request left its session, a connection ended

  DeviceInfo ownInfo_;
  std::string pin_;
  std::u16string folder_;
  std::uint64_t reserve_ = kDefaultReserve;

  std::vector<std::unique_ptr<Listener>> listeners_;
  int port_ = 0;
  ConnectionTable connections_;
  std::size_t connectionsRunning_ = 0;  // admitted and not yet ended, queued ones too
  bool connectionsEnded_ = false;       // since the last tick gave freed memory back
  RateLimiter rateLimiter_;
  bool stopping_ = false;

  SessionPtr session_;
  std::uint64_t nextId_ = 1;
  PinLock pinLock_;
  TextLimit textLimit_;
  bool takesTexts_ = true;
  SenderTable senders_;
  AllTextsLimit allTexts_;
  QuickCancels quickCancels_;
  Reservations reservations_;
  std::condition_variable parsingTurn_;  // a prepare-upload body finished parsing

  // Last, so that it goes first: its destruction joins workers still serving
  // connections, which use everything above.
  ConnectionPool connectionPool_;
};

}  // namespace localsend
