/*
 * One mutex covers both the flag and the socket set, so a socket racing with a cancel is either
 * shut down by cancel() or refused by add().
 */
#include "engine/send/cancel_group.h"

namespace localsend {

void CancelGroup::cancel() {
  std::lock_guard<std::mutex> lock(socketsLock_);
  cancelled_ = true;
  // Shut down but not erased: each stays listed until remove().
  for (SocketHandle socket : sockets_) shutdownSocket(socket);
}

void CancelGroup::reset() {
  std::lock_guard<std::mutex> lock(socketsLock_);
  cancelled_ = false;
}

bool CancelGroup::add(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(socketsLock_);
  if (cancelled_) return false;
  sockets_.insert(socket);
  return true;
}

void CancelGroup::remove(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(socketsLock_);
  sockets_.erase(socket);
}

}  // namespace localsend
