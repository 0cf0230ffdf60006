// The receiving side of the engine: the HTTPS server on the first free port from
// 53317 to 53320 (one listening socket per allowed network address), the LocalSend
// endpoints, the one receive session that may exist at a time, and the records and
// callbacks through which the plug-in sees requests, texts, progress and outcomes.
// The plug-in core makes one, calls listen on every network pass, tick every
// second, and stops it.
//
// Threads: one accept thread per listener, one detached thread per admitted
// connection (at most 32 holding a place, plus displaced ones while they end), and
// the callers of the public operations. One mutex
// guards everything; it is never held during socket reads or writes, a handshake,
// file work or a callback, so callbacks may call back into the receiver.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/device_info.h"
#include "engine/core/network.h"
#include "engine/core/port.h"
#include "engine/http/reader.h"
#include "engine/http/socket.h"
#include "engine/receive/admission.h"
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
  // Stops, waits up to 20 s for the connections, and ends the process with exit
  // code 3 when they do not end (their threads still point at this object).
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
  // Stops for good: no more connections, the session ends as stoppedHere, and the
  // call waits up to waitMilliseconds for the requests still working on it.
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
    const std::string& peerFingerprint;  // empty when the peer showed no certificate
  };

  // Server half (receiver_listen.cpp, receiver_connection.cpp).
  void acceptLoop(Listener* listener);
  bool admit(Socket& connection, const std::string& peer);
  void serveConnection(SocketHandle socket, const std::string& peer);
  void connectionEnded(SocketHandle socket, const std::string& peer);
  bool allowRequest(const http::Head& head, const std::string& peer);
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

  // Session ends (receiver_session.cpp).
  // Under the mutex: ends the session, gives its outcome when this call ended it.
  std::optional<ReceiveOutcome> endLocked(const SessionPtr& session, ReceiveOutcome::Kind kind);
  // Outside the mutex: reports an outcome made by endLocked, then tidies.
  void reportEnd(const SessionPtr& session, const std::optional<ReceiveOutcome>& outcome);
  bool finish(const SessionPtr& session, ReceiveOutcome::Kind kind);
  void tidy(const SessionPtr& session);
  // The end of a request that worked on the session: active down, signal, tidy.
  void leaveSession(const SessionPtr& session, SocketHandle uploadSocket);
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
  int connectionCount_ = 0;        // connection threads running
  bool connectionsEnded_ = false;  // since the last tick gave freed memory back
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
};

}  // namespace localsend
