// One receive session: what a sender declared, the user's answer, the state of each
// file and the counters of the running receive. At most one is current in the
// receiver; it is held by shared pointer so that requests still working on a
// finished session keep it valid. Every field is guarded by the receiver's mutex,
// except receivedBytes and ended, which upload sinks read or change without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/device_info.h"
#include "engine/core/prepare_upload.h"
#include "engine/http/socket.h"
#include "engine/receive/file_store.h"
#include "engine/receive/receiver_records.h"

namespace localsend {

enum class FileState : std::int32_t { waiting = 0, receiving = 1, saved = 2, failed = 3 };
enum class SessionPhase : std::int32_t { asking = 0, receiving = 1 };

struct ReceiveSession {
  std::uint64_t id = 0;
  std::string sessionId;  // given when the user accepts
  DeviceInfo sender;
  std::string senderAddress;
  bool verified = false;
  std::vector<FileInfo> files;
  std::vector<std::u16string> paths;  // safe relative path of each file
  std::map<std::string, std::size_t> fileIndex;
  std::map<std::string, std::string> tokens;
  std::vector<FileState> states;
  std::vector<std::u16string> saved;  // full paths, in the order they were finished
  std::optional<FileStore> store;     // made when the user accepts
  std::uint64_t totalBytes = 0;
  std::atomic<std::uint64_t> receivedBytes{0};
  SessionPhase phase = SessionPhase::asking;
  bool accepted = false;
  bool answered = false;
  std::atomic<bool> ended{false};
  std::int32_t failure = 0;  // worst failure class of a failed file
  std::int32_t active = 0;   // requests working on the session
  bool tidy = false;         // folders made for it are to be removed once none is active
  SteadyNanos deadline = 0;  // of the user's answer
  SteadyNanos madeAt = 0;    // when it became current and was shown
  SteadyNanos lastProgress = 0;
  std::set<SocketHandle> uploadSockets;
  std::deque<std::pair<SteadyNanos, std::uint64_t>> samples;
  double speed = 0;
  std::u16string folder;

  std::int32_t missing() const;
  std::uint64_t savedCount() const;
  // No file waits or comes in any more.
  bool allTried() const;
  // Running, receiving, and this is its sender naming its id: uploads may come.
  bool takesUploadFrom(const std::string& peer, std::string_view givenSessionId) const;
  // Adds a speed sample; gives true when the bytes grew over the kept samples.
  bool sample(SteadyNanos now);

  IncomingRequest incomingRequest() const;
  ReceiveProgress progress() const;
  ReceiveOutcome outcome(ReceiveOutcome::Kind kind) const;
};

using SessionPtr = std::shared_ptr<ReceiveSession>;

}  // namespace localsend
