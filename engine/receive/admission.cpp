/*
 * Keeps the table of held sockets in step with two counts: places taken and connections per
 * address. A displaced or expired socket stays in the table, marked shut down, until remove is
 * called for it, and its address keeps counting until then. Displacing frees the place at once,
 * while expiry leaves that to remove.
 */
#include "engine/receive/admission.h"

namespace localsend {

SocketHandle ConnectionTable::longestIdle() const {
  SocketHandle oldest = kNoSocket;
  SteadyNanos since = kNever;
  for (const auto& [socket, held] : held_) {
    if (held.shutDown || !held.idleSince || *held.idleSince >= since) continue;
    oldest = socket;
    since = *held.idleSince;
  }
  return oldest;
}

bool ConnectionTable::admit(SocketHandle socket, const std::string& peer, SteadyNanos deadline,
                            SocketHandle* displaced) {
  *displaced = kNoSocket;
  auto count = perAddress_.find(peer);
  // Checked before any displacing, so a peer already holding 8 cannot push out someone's idle
  // connection.
  if (count != perAddress_.end() && count->second >= kMaxPerAddress) return false;
  if (placed_ >= kMaxConnections) {
    SocketHandle idle = longestIdle();
    if (idle == kNoSocket) return false;
    Held& given = held_[idle];
    given.deadline = kNever;
    given.shutDown = true;
    // Its place is given back here, so remove must not subtract it again: 32 falls to 31, and the
    // newcomer makes it 32.
    given.displaced = true;
    given.idleSince.reset();
    placed_ -= 1;
    *displaced = idle;
  }
  held_[socket] = Held{deadline, false, false, std::nullopt};
  perAddress_[peer] += 1;
  placed_ += 1;
  return true;
}

void ConnectionTable::awaitRequest(SocketHandle socket, SteadyNanos deadline, SteadyNanos now) {
  auto found = held_.find(socket);
  if (found == held_.end() || found->second.shutDown) return;
  found->second.deadline = deadline;
  found->second.idleSince = now;
}

void ConnectionTable::setDeadline(SocketHandle socket, SteadyNanos deadline) {
  auto found = held_.find(socket);
  if (found == held_.end() || found->second.shutDown) return;
  found->second.deadline = deadline;
  // Without an idle mark, longestIdle passes this connection over.
  found->second.idleSince.reset();
}

std::vector<SocketHandle> ConnectionTable::takeExpired(SteadyNanos now) {
  std::vector<SocketHandle> expired;
  for (auto& [socket, held] : held_) {
    if (held.shutDown || held.deadline > now) continue;
    held.deadline = kNever;
    held.shutDown = true;
    expired.push_back(socket);
  }
  return expired;
}

std::vector<SocketHandle> ConnectionTable::takeAll() {
  std::vector<SocketHandle> all;
  // Sockets already shut down are returned here too, unlike in takeExpired.
  for (auto& [socket, held] : held_) {
    held.deadline = kNever;
    held.shutDown = true;
    all.push_back(socket);
  }
  return all;
}

void ConnectionTable::remove(SocketHandle socket, const std::string& peer) {
  auto found = held_.find(socket);
  if (found != held_.end()) {
    if (!found->second.displaced) placed_ -= 1;
    held_.erase(found);
  }
  auto count = perAddress_.find(peer);
  if (count != perAddress_.end() && --count->second <= 0) perAddress_.erase(count);
}

}  // namespace localsend
