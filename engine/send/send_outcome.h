// How one send ended: the record a send job hands to its owner exactly once, the
// kinds it can end with, and how a receiver's refusal of a prepare-upload request
// (its status and answer body) maps to one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/send/file_collection.h"

namespace localsend {

struct SendOutcome {
  // The numbers are stable: the views and the command line key their texts on them.
  enum class Kind : std::int32_t {
    sent = 0,            // every file the receiver accepted was uploaded
    textDelivered = 1,   // the text arrived (as a message, or uploaded)
    declined = 2,        // the receiver said no
    busy = 3,            // the receiver was taking something else
    noAnswer = 4,        // nobody answered in time there
    pinNotGiven = 5,     // a PIN was wanted and none came in time
    tooManyPins = 6,     // too many wrong PINs there
    unreachable = 7,     // no usable answer
    wrongDevice = 8,     // the certificate was not the device's
    interrupted = 9,     // an upload failed, or the job itself failed
    cancelled = 10,      // cancelled on this side
    nothingToSend = 11,  // the chosen paths gave no files
    tooSoon = 12,        // the receiver wants a pause before the next request
    noRoom = 13,         // no space or no usable folder there
    tooManyFiles = 14,   // more files than the receiver takes at once
  };
  static constexpr int kKindCount = 15;

  Kind kind = Kind::interrupted;
  bool text = false;
  std::string device;  // the receiver's alias as the job was given it
  // Files in the request; once uploads ran, the files that were uploaded.
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;  // total size of the request's files
  std::string error;        // a technical reason, for some kinds
  // The receiver's own words when its refusal said why ({"message": TEXT}): valid
  // UTF-8, bounded, but still the peer's text, to be made safe where it is shown.
  std::string message;
  // Bytes the receiver was given, parts of files included (a cancel or a failure
  // ends a send between them); files the receiver did not take count for nothing.
  std::uint64_t sentBytes = 0;
  // Interrupted by this side: a file could not be read or changed after it was
  // chosen; error then says "could not read PATH: WHY" or "PATH changed ...".
  bool failedHere = false;
  // What the collection left out of the chosen paths and folders.
  std::vector<SkippedItem> skipped;
};

// The kind's name as in the enum ("sent", "noRoom"), for logs and event lines.
const char* sendOutcomeKindName(SendOutcome::Kind kind);

// The kind of a prepare-upload answer other than 200, 204 and 401. Statuses that are
// not refusals the protocol knows give unreachable with the error
// "prepare-upload answered " + status.
SendOutcome::Kind refusalKind(std::int32_t status, std::string_view body, std::string* error);

// The "message" of a refusal's JSON answer body, at most kRefusalMessageLimit bytes of
// valid UTF-8; empty when the body holds none.
inline constexpr std::size_t kRefusalMessageLimit = 512;
std::string refusalMessage(std::string_view body);

}  // namespace localsend
