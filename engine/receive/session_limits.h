// The small per-address tables that keep one sender from flooding the user or
// guessing the PIN: the PIN lock-out (with its bound across all addresses), the
// text-message interval (with its bound across all addresses), the block after a
// declined, unanswered or twice-cancelled request, the block after requests cancelled
// by their sender soon after they were made, and the prepare-upload reservations. The
// receiver owns one of each and uses them under its own mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/clock.h"
#include "engine/core/text_limit.h"

namespace localsend {

// Equal, non-empty secrets, compared without an early exit on the first difference.
bool sameSecret(std::string_view given, std::string_view expected);

enum class PinVerdict {
  pass,             // no PIN asked, or the right one
  required,         // a PIN is asked and none came: 401 "PIN required"
  wrong,            // a wrong PIN below the third: 401 "Invalid PIN"
  wrongLocked,      // the third wrong PIN: 429 "Invalid PIN"
  tooManyAttempts,  // locked out: 429 "Too many attempts"
};

// Two bounds on guessing the PIN: three wrong PINs lock one address out, and ten
// wrong PINs from all addresses together within the flood window lock every PIN
// request out for the flood lock-out, so many addresses cannot share the guessing.
class PinLock {
 public:
  static constexpr std::uint32_t kAttempts = 3;
  static constexpr std::size_t kFloodAttempts = 10;
  static constexpr std::size_t kPruneAbove = 256;

  PinLock(SteadyNanos lockout, SteadyNanos floodWindow, SteadyNanos floodLockout)
      : lockout_(lockout), floodWindow_(floodWindow), floodLockout_(floodLockout) {}
  // pin is the configured PIN (empty: none asked); given is the request's value.
  PinVerdict check(const std::string& peer, const std::optional<std::string>& given, const std::string& pin,
                   SteadyNanos now);

 private:
  struct Entry {
    std::uint32_t wrong = 0;
    SteadyNanos lastWrong = 0;
  };
  // Counts a wrong PIN towards the flood bound; starts the lock-out at the tenth.
  void noteWrong(SteadyNanos now);

  SteadyNanos lockout_;
  SteadyNanos floodWindow_;
  SteadyNanos floodLockout_;
  std::map<std::string, Entry> entries_;
  std::deque<SteadyNanos> recentWrong_;  // times of the wrong PINs within the flood window
  std::optional<SteadyNanos> floodLockedUntil_;
};

// What the receiver remembers of senders whose requests ended without a transfer.
class SenderTable {
 public:
  static constexpr std::size_t kPruneAbove = 256;
  SenderTable(SteadyNanos block, SteadyNanos cancelMemory, SteadyNanos reportInterval)
      : block_(block), cancelMemory_(cancelMemory), reportInterval_(reportInterval) {}

  bool blocked(const std::string& peer, SteadyNanos now) const;
  // A refusal for the folder or the space is reported at most once per interval per
  // address: true when this one is to be reported (and the time is noted).
  bool takeReport(const std::string& peer, SteadyNanos now);
  // A request that was declined or not answered blocks its sender; a cancel does so
  // only when the same sender cancelled within the cancel memory already.
  void noteEnded(const std::string& peer, bool cancelled, SteadyNanos now);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    SteadyNanos blockedUntil = 0;
    std::optional<SteadyNanos> lastEnded;
    std::optional<SteadyNanos> lastReported;
  };
  void prune(SteadyNanos now);

  SteadyNanos block_;
  SteadyNanos cancelMemory_;
  SteadyNanos reportInterval_;
  std::map<std::string, Entry> entries_;
};

// Texts from all addresses together: at most kCount within the window, so that many
// addresses, each within its own interval, cannot flood the user.
class AllTextsLimit {
 public:
  static constexpr std::size_t kCount = 20;
  explicit AllTextsLimit(SteadyNanos window) : window_(window) {}
  // True (and the text counted) when fewer than kCount were taken within the window.
  bool take(SteadyNanos now);

 private:
  SteadyNanos window_;
  std::deque<SteadyNanos> taken_;  // times of the texts taken within the window
};

// Requests that their own sender cancels soon after making them: each held the one
// session, so everyone else was turned away, and none was meant. Such a cancel blocks
// its address, and for a sender with a certificate its fingerprint, for the block
// time. When kFloodCount of them came from anyone within the window, senders without
// a certificate are turned away until fewer are left in it, while senders with one
// still pass: a flood from many addresses keeps no certified sender out.
class QuickCancels {
 public:
  static constexpr std::size_t kFloodCount = 3;
  static constexpr std::size_t kPruneAbove = 256;
  QuickCancels(SteadyNanos block, SteadyNanos window) : block_(block), window_(window) {}
  // fingerprint: the one the sender's certificate proved; empty without one.
  void note(const std::string& peer, const std::string& fingerprint, SteadyNanos now);
  bool refused(const std::string& peer, const std::string& fingerprint, SteadyNanos now);

 private:
  void forgetOld(SteadyNanos now);

  SteadyNanos block_;
  SteadyNanos window_;
  // "address " + address text, or "fingerprint " + lower-case fingerprint.
  std::map<std::string, SteadyNanos> blockedUntil_;
  std::deque<SteadyNanos> recent_;  // times of the quick cancels within the window
};

// A prepare-upload holds one while its body is read and parsed: one per address, so a
// sender's own requests cannot pile up, while other senders never wait for it (a body
// that stalls keeps no one else out). Only large bodies, which few real senders send,
// share a bound: their sizes together stay within kLargeBodies, so bodies read at once
// cannot fill the memory. Parsing, the costly part, runs for at most kParsing bodies at
// a time; a further one waits its turn, which comes soon since parsing never waits on
// the network.
class Reservations {
 public:
  static constexpr std::uint64_t kSmallBody = 0x10000;
  static constexpr std::uint64_t kLargeBodies = 0x1000000;
  static constexpr int kParsing = 2;
  // size: what the body may hold (its declared length, or the limit when it has none).
  bool take(const std::string& peer, std::uint64_t size);
  void give(const std::string& peer);
  bool startParsing();
  void endParsing();

 private:
  std::map<std::string, std::uint64_t> held_;  // address -> large size counted
  std::uint64_t large_ = 0;
  int parsing_ = 0;
};

}  // namespace localsend
