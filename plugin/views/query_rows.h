// The whole list of rows the launcher shows for one query, in order, and how soon it
// should ask again. The plug-in reads the engine and its own state into QueryInputs
// (under the locks each part needs) and calls queryRows outside them.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/discovery/device_table.h"
#include "engine/receive/receiver_records.h"
#include "engine/send/send_job.h"
#include "engine/send/send_outcome.h"
#include "plugin/views/send_rows.h"
#include "plugin/views/view_state.h"
#include "sdk/plugin.h"

namespace localsend {

// Everything the list is built from, already read. Ages are judged here, against now:
// texts, the last receive and the last send's result may be passed whatever their age.
struct QueryInputs {
  std::string locale = "zh";  // the launcher's; only "en" reads English
  std::string keyword;        // the keyword texts tell the user to type after
  SteadyNanos now = 0;

  // Not empty: the engine is not running and the list is the start-failure row alone.
  std::string startError;

  std::optional<IncomingRequest> pendingRequest;
  std::u16string targetFolder;  // the receive folder the receiver is configured with
  std::optional<ReceiveProgress> receiveProgress;
  // A value while a send is active; the device rows then ask the user to wait. While it
  // waits for a PIN the payload and the clipboard text count as none, whatever is
  // passed below.
  std::optional<SendProgress> sendProgress;

  std::deque<ReceivedText> texts;  // oldest first
  std::optional<LastReceived> lastReceived;
  std::optional<SendOutcome> lastSendOutcome;
  SteadyNanos lastSendOutcomeAt = 0;
  std::optional<SteadyNanos> lastSendStartedAt;  // when the latest send started, if any

  Payload payload;              // worded (wordPayload) unless its kind is none
  std::vector<Device> devices;  // in the discovery's order
  KnownDevices knownDevices;    // the devices sent to, which mark the others as new
  bool searching = false;       // a device search runs
  // Used only while the payload is none: another payload leaves Ctrl+Enter unused.
  std::string clipTextSignature;

  ReceiveStatus receiveStatus;
  std::optional<bool> folderReachable;  // the last folder check; none while it has not run
  std::u16string defaultFolder;
};

std::vector<rendalo::Item> queryRows(const QueryInputs& inputs);

// Seconds until the launcher asks again: often while a transfer runs, so its row moves;
// every second while a request counts down; else rarely.
double rerunSeconds(bool receiving, bool sending, bool requestWaiting);

}  // namespace localsend
