/*
 * Answers questions about a session from its per-file states and byte counter, and copies its
 * fields into the records handed out for requests, progress and outcomes. The counts are worked
 * out from the states on each call, so a changed state needs no second counter kept in step.
 * Nothing here locks: the caller holds the receiver's mutex.
 */
#include "engine/receive/session.h"

#include <algorithm>

#include "engine/receive/session_limits.h"

namespace localsend {

std::int32_t ReceiveSession::missing() const {
  return static_cast<std::int32_t>(
      std::count_if(states.begin(), states.end(), [](FileState s) { return s != FileState::saved; }));
}

std::uint64_t ReceiveSession::savedCount() const {
  return static_cast<std::uint64_t>(std::count(states.begin(), states.end(), FileState::saved));
}

bool ReceiveSession::allTried() const {
  return std::none_of(states.begin(), states.end(),
                      [](FileState s) { return s == FileState::waiting || s == FileState::receiving; });
}

bool ReceiveSession::takesUploadFrom(const std::string& peer, std::string_view givenSessionId) const {
  // sameSecret refuses an empty id, so a session that has not been given its sessionId takes no
  // upload.
  return !ended && phase == SessionPhase::receiving && senderAddress == peer && sameSecret(givenSessionId, sessionId);
}

bool ReceiveSession::sample(SteadyNanos now) {
  // Two samples stay whatever their age, so there is a span to measure after a pause. With samples
  // at 0, 2 and 4 s the first goes, and speed is the growth from 2 to 4 s divided by 2.
  samples.emplace_back(now, receivedBytes.load());
  while (samples.size() > 2 && now - samples.front().first > 3 * kSecond) samples.pop_front();
  if (samples.size() < 2) return false;
  double span = static_cast<double>(samples.back().first - samples.front().first) / kSecond;
  std::uint64_t newest = samples.back().second;
  std::uint64_t oldest = samples.front().second;
  // The difference is unsigned and would wrap if the counter had gone down, so a drop counts as no
  // growth.
  std::uint64_t grown = newest > oldest ? newest - oldest : 0;
  if (span > 0.2) speed = static_cast<double>(grown) / span;
  return grown > 0;
}

IncomingRequest ReceiveSession::incomingRequest() const {
  return IncomingRequest{id, sender, verified, files, totalBytes, deadline, senderAddress};
}

ReceiveProgress ReceiveSession::progress() const {
  return ReceiveProgress{sender, files.size(), savedCount(), totalBytes, receivedBytes.load(), speed, id};
}

ReceiveOutcome ReceiveSession::outcome(ReceiveOutcome::Kind kind) const {
  return ReceiveOutcome{kind, sender, saved, receivedBytes.load(), folder, failure, missing(), id, senderAddress};
}

const char* outcomeKindName(ReceiveOutcome::Kind kind) {
  switch (kind) {
    case ReceiveOutcome::Kind::done:
      return "done";
    case ReceiveOutcome::Kind::declinedHere:
      return "declinedHere";
    case ReceiveOutcome::Kind::unanswered:
      return "unanswered";
    case ReceiveOutcome::Kind::cancelledThere:
      return "cancelledThere";
    case ReceiveOutcome::Kind::stoppedHere:
      return "stoppedHere";
    case ReceiveOutcome::Kind::incomplete:
      return "incomplete";
    case ReceiveOutcome::Kind::noSpace:
      return "noSpace";
    case ReceiveOutcome::Kind::noFolder:
      return "noFolder";
  }
  return "unknown";
}

}  // namespace localsend
