/*
 * Turns a receiver's refusal into a SendOutcome kind and a text to show. The two halves are
 * independent: refusalKind searches the raw body for known phrases, while refusalMessage parses it
 * as JSON. A malformed body can therefore still decide the kind but yields no message.
 */
#include "engine/send/send_outcome.h"

#include <optional>

#include "base/json.h"
#include "engine/core/peer_input.h"

namespace localsend {

const char* sendOutcomeKindName(SendOutcome::Kind kind) {
  static constexpr const char* kNames[SendOutcome::kKindCount] = {
      "sent",        "textDelivered", "declined",    "busy",        "noAnswer",
      "pinNotGiven", "tooManyPins",   "unreachable", "wrongDevice", "interrupted",
      "cancelled",   "nothingToSend", "tooSoon",     "noRoom",      "tooManyFiles"};
  // The table follows the enum's order, so a new kind needs its name at the same position: 13
  // gives "noRoom", while 15 or -1 gives "unknown".
  auto index = static_cast<std::int32_t>(kind);
  return index >= 0 && index < SendOutcome::kKindCount ? kNames[index] : "unknown";
}

SendOutcome::Kind refusalKind(std::int32_t status, std::string_view body, std::string* error) {
  using Kind = SendOutcome::Kind;
  auto says = [body](std::string_view text) { return body.find(text) != std::string_view::npos; };
  switch (status) {
    case 403:
      // "No answer" wins whatever else the body says.
      if (says("No answer")) return Kind::noAnswer;
      if (says("Not enough space") || says("Save location unavailable")) return Kind::noRoom;
      return Kind::declined;
    case 409:
      return Kind::busy;
    case 413:
      return Kind::tooManyFiles;
    case 429:
      // A 429 covers two cases; without either phrase it counts as too many wrong PINs.
      if (says("Too many messages") || says("Too many requests")) return Kind::tooSoon;
      return Kind::tooManyPins;
    default:
      *error = "prepare-upload answered " + std::to_string(status);
      return Kind::unreachable;
  }
}

std::string refusalMessage(std::string_view body) {
  // A refusal is a short object; a body that is not one says nothing worth showing.
  std::optional<base::Json> answer = parseBoundedJson(body, kDeviceInfoTokenLimit);
  if (!answer || !answer->isObject()) return std::string();
  const base::Json& message = answer->get("message");
  return message.isString() ? cleanText(message.str(), kRefusalMessageLimit) : std::string();
}

}  // namespace localsend
