// Which connections the HTTPS server holds: at most 32 in all and 8 per address,
// each with the deadline by which its next request head (or the body of a small
// request) must have come. When all 32 places are taken, the connection that has
// waited longest between two requests gives its place up to a new peer, so idle
// keep-alive connections cannot keep everyone else out; one in the middle of a
// request, an upload or the wait for the user's answer is never displaced. The
// receiver owns one and uses it under its own mutex; tick, stop and admission take
// from it the sockets to shut down.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/http/socket.h"

namespace localsend {

class ConnectionTable {
 public:
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr int kMaxPerAddress = 8;

  // Enters the connection with its first deadline; false when it may not be held (the
  // peer holds 8 already, or all places are taken and none is idle). When it took the
  // place of an idle connection, that one's socket is put into displaced (else
  // kNoSocket) for the caller to shut down; its own thread then ends it.
  bool admit(SocketHandle socket, const std::string& peer, SteadyNanos deadline, SocketHandle* displaced);
  // Between two requests: the next head must come by deadline, and from now on the
  // connection may be displaced.
  void awaitRequest(SocketHandle socket, SteadyNanos deadline, SteadyNanos now);
  // A request is being served: its deadline, and no displacing until it is done.
  // Leaves the deadline alone when the socket is unknown or already shut down.
  void setDeadline(SocketHandle socket, SteadyNanos deadline);
  // Lifted while the user decides and while a file comes in.
  void lift(SocketHandle socket) { setDeadline(socket, kNever); }
  // The sockets whose deadline has come; each is given once (its deadline becomes never).
  std::vector<SocketHandle> takeExpired(SteadyNanos now);
  // Every socket, each marked so that takeExpired does not give it again.
  std::vector<SocketHandle> takeAll();
  void remove(SocketHandle socket, const std::string& peer);

  // The connections holding a place; displaced ones still ending do not count.
  std::size_t connections() const { return placed_; }

 private:
  struct Held {
    SteadyNanos deadline = kNever;
    bool shutDown = false;
    bool displaced = false;
    std::optional<SteadyNanos> idleSince;  // set while waiting for the next request
  };
  // The idle connection waiting longest, or kNoSocket.
  SocketHandle longestIdle() const;

  std::map<SocketHandle, Held> held_;
  std::map<std::string, int> perAddress_;
  std::size_t placed_ = 0;
};

}  // namespace localsend
