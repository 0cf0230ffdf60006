// What the rows are built from: the plug-in keeps one ViewState under its state lock,
// the engine's callbacks write it, and each query copies what it needs. Plain records
// only: no engine pointers, so a table test can build any state by hand.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/network.h"
#include "engine/discovery/firewall.h"
#include "engine/send/known_devices.h"
#include "engine/send/send_job.h"
#include "engine/send/send_outcome.h"
#include "plugin/views/notification_limit.h"

namespace localsend {

// How long the rows show what happened.
inline constexpr SteadyNanos kTextLife = 30 * 60 * kSecond;
inline constexpr SteadyNanos kRecentAge = 120 * kSecond;
inline constexpr SteadyNanos kLastReceivedLife = 30 * 60 * kSecond;
inline constexpr SteadyNanos kLastSendRowLife = 120 * kSecond;
inline constexpr SteadyNanos kChosenFilesLife = 10 * 60 * kSecond;
inline constexpr std::size_t kMostKeptTexts = 5;

// A text that arrived from a device nearby.
struct ReceivedText {
  std::uint64_t id = 0;  // the receiver's text id
  std::string sender;
  std::string text;
  SteadyNanos receivedAt = 0;
  std::string address;      // the sender's address; empty when not known
  std::string fingerprint;  // as the sender gave it
  bool verified = false;    // its certificate proved the fingerprint
};

// The last receive that saved files.
struct LastReceived {
  std::uint64_t files = 0;
  std::string sender;
  std::u16string folder;
  SteadyNanos at = 0;
};

// The last send started, kept for "send again".
struct LastSend {
  Outgoing outgoing;
  std::string fingerprint;
  std::uint64_t chosenSerial = 0;  // 0 when it did not come from chosen files
  SteadyNanos startedAt = 0;
};

// Files handed over from the launcher's own results.
struct ChosenFiles {
  std::vector<std::u16string> paths;
  SteadyNanos chosenAt = 0;
  std::uint64_t serial = 0;  // raised each time the list is set
};

// What the last network pass found; written only by that pass.
struct NetworkState {
  bool statusKnown = false;  // false until the first network pass
  std::vector<Network> networks;
  int port = 0;  // 0 when the server listens nowhere
  std::vector<std::string> addresses;
  bool connected = false;  // networks is not empty
};

// True when the rows would show a different receive status: the flags, the port, the
// address set, or any network's id, name, adapter or receiving flag.
bool networkStateDiffers(const NetworkState& a, const NetworkState& b);

// Allows at most 5 text notifications in any 60 seconds.
class TextNotificationLimit {
 public:
  // Records now and gives true when fewer than 5 were allowed in the 60 s before it.
  bool allow(SteadyNanos now);

 private:
  std::deque<SteadyNanos> allowed_;
};

// The receive status the views read, copied under the state lock in one piece.
struct ReceiveStatus {
  NetworkState network;
  std::string deviceName;        // the alias, or the computer's name when it is empty
  std::u16string receiveFolder;  // the folder setting, or the default folder
  bool receive = true;
  bool pinSet = false;
  FirewallState firewall;
  std::set<std::string> allowedNetworkIds;
};

// Everything else the rows show, under the plug-in's state lock.
struct ViewState {
  std::string keyword;  // the launcher keyword of the last query that had one
  SteadyNanos lastQueryAt = 0;
  SteadyNanos lastSearchAt = 0;
  std::deque<ReceivedText> texts;  // oldest first, at most kMostKeptTexts
  TextNotificationLimit textNotifications;
  // Notifications about requests (and their unseen ends) that devices nearby caused.
  PeerNotificationLimit requestNotifications;
  std::deque<std::uint64_t> notifiedRequests;  // ids of the newest requests notified
  std::optional<LastReceived> lastReceived;
  std::optional<SendOutcome> lastSendOutcome;
  SteadyNanos lastSendOutcomeAt = 0;
  std::optional<LastSend> lastSend;
  ChosenFiles chosen;
  // The devices sent to, read from the data folder on first use (see knownDevicesLoaded).
  KnownDevices knownDevices;
  bool knownDevicesLoaded = false;
};

}  // namespace localsend
