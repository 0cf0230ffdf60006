// Which connections the HTTPS server holds: at most 32 in all and 8 per address,
// each with the deadline by which its next request head must have come. The
// receiver owns one and uses it under its own mutex; tick and stop take from it the
// sockets to shut down.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/http/socket.h"
#include "engine/receive/receiver_timings.h"

namespace localsend {

class ConnectionTable {
 public:
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr int kMaxPerAddress = 8;

  // Enters the connection with its first deadline; false when it may not be held.
  bool admit(SocketHandle socket, const std::string& peer, SteadyNanos deadline);
  // Leaves the deadline alone when the socket is unknown or already shut down.
  void setDeadline(SocketHandle socket, SteadyNanos deadline);
  // Lifted while the user decides and while a file comes in.
  void lift(SocketHandle socket) { setDeadline(socket, kNever); }
  // The sockets whose deadline has come; each is given once (its deadline becomes never).
  std::vector<SocketHandle> takeExpired(SteadyNanos now);
  // Every socket, each marked so that takeExpired does not give it again.
  std::vector<SocketHandle> takeAll();
  void remove(SocketHandle socket, const std::string& peer);

  std::size_t connections() const { return deadlines_.size(); }

 private:
  struct Held {
    SteadyNanos deadline = kNever;
    bool shutDown = false;
  };
  std::map<SocketHandle, Held> deadlines_;
  std::map<std::string, int> perAddress_;
};

}  // namespace localsend
