// Cancels a group of client requests together from another thread: the discovery's
// scan workers share one, a send job has one. cancel() shuts down every socket open
// under the group, so a blocked connect, send or receive fails at once, and every later
// request under it fails with "cancelled" until reset().
#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "engine/http/socket.h"

namespace localsend {

class CancelGroup {
 public:
  void cancel();
  void reset();
  // Read without the mutex: the connect wait polls it every round.
  bool cancelled() const { return cancelled_.load(); }

  // Registers a socket for cancelling; false (and nothing registered) when the group is
  // already cancelled.
  bool add(SocketHandle socket);
  // Must come before the socket is closed, so a cancel never touches a reused number.
  void remove(SocketHandle socket);

 private:
  std::mutex socketsLock_;  // guards sockets_; also orders add() against cancel()
  std::set<SocketHandle> sockets_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace localsend
