// What the receiver hands to the plug-in: the request that waits for the user, a
// text message, the progress of a running receive and the outcome of every session,
// plus the callbacks through which they arrive (on engine threads, never under the
// receiver's mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/device_info.h"
#include "engine/core/prepare_upload.h"

namespace localsend {

struct IncomingRequest {
  std::uint64_t id = 0;  // the session's id, for Receiver::answer
  DeviceInfo sender;
  bool verified = false;  // the sender's certificate was seen and matched
  std::vector<FileInfo> files;
  std::uint64_t totalSize = 0;
  SteadyNanos deadline = 0;  // after this the request is unanswered
  std::string address;       // the sender's address as dotted text
};

struct TextMessage {
  std::uint64_t id = 0;
  DeviceInfo sender;
  std::string text;
  std::string address;    // the sender's address as dotted text
  bool verified = false;  // the sender's certificate was seen and matched
};

struct ReceiveProgress {
  DeviceInfo sender;
  std::uint64_t files = 0;
  std::uint64_t done = 0;  // files saved
  std::uint64_t totalBytes = 0;
  std::uint64_t receivedBytes = 0;
  double speed = 0;      // bytes per second
  std::uint64_t id = 0;  // the session's id, for Receiver::cancelReceive
};

struct ReceiveOutcome {
  enum class Kind : std::int32_t {
    done = 0,            // every file was saved
    declinedHere = 1,    // the user declined
    unanswered = 2,      // nobody answered before the deadline
    cancelledThere = 3,  // the sender cancelled, or hung up while waiting
    stoppedHere = 4,     // the user cancelled here, or the receiver stopped
    incomplete = 5,      // some files failed, or no byte came for too long
    noSpace = 6,         // refused for lack of free space (no session was made)
    noFolder = 7,        // refused: the receive folder is not usable (no session was made)
  };
  Kind kind = Kind::done;
  DeviceInfo sender;
  std::vector<std::u16string> files;  // full paths of the files saved
  std::uint64_t bytes = 0;            // bytes received; the declared total for noSpace and noFolder
  std::u16string folder;
  std::int32_t failure = 0;  // worst failure class of a failed file
  std::int32_t missing = 0;  // declared files not saved
  std::uint64_t id = 0;      // the session's id; 0 for a refusal that made no session
  std::string address;       // the sender's address as dotted text
};

const char* outcomeKindName(ReceiveOutcome::Kind kind);

// A text or an offer of files as the receiver knows it before it tells of it: whether
// it goes on may be decided by the certificate the sender proved.
struct Offer {
  DeviceInfo sender;        // as the body gave it
  std::string address;      // the sender's address as dotted text
  std::string certificate;  // SHA-256 of the sender's TLS client certificate; empty without one
  bool text = false;
};

struct ReceiverCallbacks {
  std::function<void(const IncomingRequest&)> incomingRequest;
  std::function<void(const TextMessage&)> textMessage;
  std::function<void(const ReceiveOutcome&)> receiveOutcome;
  std::function<void(const DeviceInfo&, const std::string& address, bool verified)> deviceRegistered;
  // Asked for each text and offer of files whose body was read and whose fingerprint
  // matched the certificate (when one was shown), before it is told of or a session
  // is made. A text given back refuses it at once: 403 with that text as the message.
  // Unset, or an empty text: it goes on.
  std::function<std::string(const Offer&)> offerRefusal;
};

}  // namespace localsend
