#include "engine/receive/admission.h"

namespace localsend {

bool ConnectionTable::admit(SocketHandle socket, const std::string& peer, SteadyNanos deadline) {
  if (deadlines_.size() >= kMaxConnections) return false;
  auto count = perAddress_.find(peer);
  if (count != perAddress_.end() && count->second >= kMaxPerAddress) return false;
  deadlines_[socket] = Held{deadline, false};
  perAddress_[peer] += 1;
  return true;
}

void ConnectionTable::setDeadline(SocketHandle socket, SteadyNanos deadline) {
  auto found = deadlines_.find(socket);
  if (found == deadlines_.end() || found->second.shutDown) return;
  found->second.deadline = deadline;
}

std::vector<SocketHandle> ConnectionTable::takeExpired(SteadyNanos now) {
  std::vector<SocketHandle> expired;
  for (auto& [socket, held] : deadlines_) {
    if (held.shutDown || held.deadline > now) continue;
    held.deadline = kNever;
    held.shutDown = true;
    expired.push_back(socket);
  }
  return expired;
}

std::vector<SocketHandle> ConnectionTable::takeAll() {
  std::vector<SocketHandle> all;
  for (auto& [socket, held] : deadlines_) {
    held.deadline = kNever;
    held.shutDown = true;
    all.push_back(socket);
  }
  return all;
}

void ConnectionTable::remove(SocketHandle socket, const std::string& peer) {
  deadlines_.erase(socket);
  auto count = perAddress_.find(peer);
  if (count != perAddress_.end() && --count->second <= 0) perAddress_.erase(count);
}

}  // namespace localsend
