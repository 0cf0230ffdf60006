/*
 * Decides from a peer's address and the caller's clock whether a request may go on, using small
 * maps and queues of times. The queues are in order of arrival and trimmed at the front before
 * they are counted, so the times passed in must not run backwards. Reservations keeps no times:
 * there each successful take or startParsing needs its own give or endParsing.
 */
#include "engine/receive/session_limits.h"

#include <iterator>

#include "base/text.h"

namespace localsend {

bool sameSecret(std::string_view given, std::string_view expected) {
  if (given.empty() || given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // A differing bit stays set in difference, so the loop runs to its end wherever the first
    // mismatch is.
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

PinVerdict PinLock::check(const std::string& peer, const std::optional<std::string>& given, const std::string& pin,
                          SteadyNanos now) {
  if (pin.empty()) return PinVerdict::pass;
  // This comes before the address's own entry, so even the right PIN is turned away during a flood
  // lock-out, and such tries are not counted.
  if (floodLockedUntil_ && now < *floodLockedUntil_) return PinVerdict::tooManyAttempts;
  if (entries_.size() > kPruneAbove) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = now - it->second.lastWrong > lockout_ ? entries_.erase(it) : std::next(it);
    }
  }
  Entry& entry = entries_[peer];
  if (entry.wrong > 0 && now - entry.lastWrong > lockout_) entry.wrong = 0;
  // Tries made while locked leave lastWrong as it is, so the lock-out runs from the third wrong
  // PIN and is not prolonged.
  if (entry.wrong >= kAttempts) return PinVerdict::tooManyAttempts;
  // An empty value counts as no PIN at all: it is what a sender without one sends.
  if (!given || given->empty()) return PinVerdict::required;
  if (!sameSecret(*given, pin)) {
    entry.wrong += 1;
    entry.lastWrong = now;
    noteWrong(now);
    return entry.wrong >= kAttempts ? PinVerdict::wrongLocked : PinVerdict::wrong;
  }
  entry.wrong = 0;
  return PinVerdict::pass;
}

void PinLock::noteWrong(SteadyNanos now) {
  while (!recentWrong_.empty() && now - recentWrong_.front() >= floodWindow_) recentWrong_.pop_front();
  recentWrong_.push_back(now);
  if (recentWrong_.size() < kFloodAttempts) return;
  floodLockedUntil_ = now + floodLockout_;
  // Without this, one more wrong PIN within the window would start the next flood lock-out; now it
  // takes ten new ones.
  recentWrong_.clear();
}

bool SenderTable::blocked(const std::string& peer, SteadyNanos now) const {
  auto found = entries_.find(peer);
  return found != entries_.end() && found->second.blockedUntil > now;
}

void SenderTable::prune(SteadyNanos now) {
  if (entries_.size() <= kPruneAbove) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const Entry& entry = it->second;
    // An entry may go only when its block, its cancel memory and its report interval have all run
    // out, or one of them would be forgotten early.
    bool stale = entry.blockedUntil <= now && (!entry.lastEnded || now - *entry.lastEnded >= cancelMemory_) &&
                 (!entry.lastReported || now - *entry.lastReported >= reportInterval_);
    it = stale ? entries_.erase(it) : std::next(it);
  }
}

bool SenderTable::takeReport(const std::string& peer, SteadyNanos now) {
  prune(now);
  Entry& entry = entries_[peer];
  if (entry.lastReported && now - *entry.lastReported < reportInterval_) return false;
  entry.lastReported = now;
  return true;
}

void SenderTable::noteEnded(const std::string& peer, bool cancelled, SteadyNanos now) {
  prune(now);
  Entry& entry = entries_[peer];
  // With a cancel memory of 60 s, cancels at 0 and 30 s block at the second, while cancels at 0
  // and 70 s do not. A decline sets lastEnded too, so a cancel soon after one blocks at once.
  bool firstCancel = cancelled && (!entry.lastEnded || now - *entry.lastEnded >= cancelMemory_);
  if (!firstCancel) entry.blockedUntil = now + block_;
  entry.lastEnded = now;
}

bool AllTextsLimit::take(SteadyNanos now) {
  while (!taken_.empty() && now - taken_.front() >= window_) taken_.pop_front();
  if (taken_.size() >= kCount) return false;
  taken_.push_back(now);
  return true;
}

void QuickCancels::forgetOld(SteadyNanos now) {
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  if (blockedUntil_.size() <= kPruneAbove) return;
  for (auto it = blockedUntil_.begin(); it != blockedUntil_.end();) {
    it = it->second <= now ? blockedUntil_.erase(it) : std::next(it);
  }
}

void QuickCancels::note(const std::string& peer, const std::string& fingerprint, SteadyNanos now) {
  forgetOld(now);
  blockedUntil_["address " + peer] = now + block_;
  if (!fingerprint.empty()) blockedUntil_["fingerprint " + base::asciiLower(fingerprint)] = now + block_;
  recent_.push_back(now);
  // One session at a time makes them few; the bound only keeps the memory fixed.
  if (recent_.size() > kPruneAbove) recent_.pop_front();
}

bool QuickCancels::refused(const std::string& peer, const std::string& fingerprint, SteadyNanos now) {
  forgetOld(now);
  auto blocked = [&](const std::string& key) {
    auto found = blockedUntil_.find(key);
    return found != blockedUntil_.end() && found->second > now;
  };
  if (blocked("address " + peer)) return true;
  if (fingerprint.empty()) return recent_.size() >= kFloodCount;
  return blocked("fingerprint " + base::asciiLower(fingerprint));
}

bool Reservations::take(const std::string& peer, std::uint64_t size) {
  if (held_.count(peer) != 0) return false;
  std::uint64_t counted = size > kSmallBody ? size : 0;
  // large_ never exceeds kLargeBodies, so the subtraction cannot wrap. With 0xFF0000 held, 0x10000
  // is left: a body of 0x10001 is refused, while one of 0x10000 counts as 0 and passes.
  if (counted > kLargeBodies - large_) return false;
  held_[peer] = counted;
  large_ += counted;
  return true;
}

void Reservations::give(const std::string& peer) {
  auto found = held_.find(peer);
  // Giving for an address that holds nothing changes nothing, so large_ loses exactly what take
  // added.
  if (found == held_.end()) return;
  large_ -= found->second;
  held_.erase(found);
}

bool Reservations::startParsing() {
  if (parsing_ >= kParsing) return false;
  parsing_ += 1;
  return true;
}

void Reservations::endParsing() { parsing_ -= 1; }

}  // namespace localsend
