#include "plugin/views/query_rows.h"

#include <iterator>
#include <utility>

#include "plugin/views/receive_rows.h"
#include "plugin/views/wording.h"

namespace localsend {
namespace {

void append(std::vector<rendalo::Item>& list, std::vector<rendalo::Item> rows) {
  list.insert(list.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

}  // namespace

std::vector<rendalo::Item> queryRows(const QueryInputs& in) {
  const Wording wording(in.locale);
  if (!in.startError.empty()) return {startFailureRow(wording, in.startError)};

  // What runs or waits for an answer stands first; what happened lately follows the
  // devices' part of the list, what happened earlier ends it.
  std::vector<rendalo::Item> output;
  std::vector<rendalo::Item> recent;
  std::vector<rendalo::Item> older;
  if (in.pendingRequest) {
    output.push_back(incomingRequestRow(wording, *in.pendingRequest, in.targetFolder, in.defaultFolder, in.now));
  }
  if (in.receiveProgress) output.push_back(receiveProgressRow(wording, *in.receiveProgress));
  if (in.sendProgress) output.push_back(sendProgressRow(wording, *in.sendProgress, in.keyword));

  // Texts leave from the old end: beyond the newest few, and once they are too old.
  auto kept = in.texts.begin();
  if (in.texts.size() > kMostKeptTexts) {
    kept += static_cast<std::ptrdiff_t>(in.texts.size() - kMostKeptTexts);
  }
  while (kept != in.texts.end() && in.now - kept->receivedAt > kTextLife) ++kept;
  for (auto text = in.texts.end(); text != kept;) {
    --text;
    (in.now - text->receivedAt < kRecentAge ? recent : older).push_back(receivedTextRow(wording, *text, in.now));
  }
  if (in.lastReceived && in.now - in.lastReceived->at < kLastReceivedLife) {
    (in.now - in.lastReceived->at < kRecentAge ? recent : older)
        .push_back(lastReceivedRow(wording, *in.lastReceived, in.defaultFolder, in.now));
  }
  if (in.lastSendOutcome &&
      lastSendDue(in.lastSendOutcomeAt, in.lastSendStartedAt, in.sendProgress.has_value(), in.now)) {
    if (auto row = lastSendRow(wording, *in.lastSendOutcome, in.lastSendOutcomeAt, in.now)) {
      recent.push_back(std::move(*row));
    }
  }

  // A send that waits for a PIN takes the typed text as the PIN, so nothing else is
  // offered for sending meanwhile.
  const bool waitingForPin = in.sendProgress && in.sendProgress->phase == SendPhase::waitingForPin;
  const Payload nothing;
  const Payload& payload = waitingForPin ? nothing : in.payload;
  const bool hasPayload = payload.kind != PayloadKind::none;
  const std::string clip = hasPayload || waitingForPin ? std::string() : in.clipTextSignature;

  bool problem = false;
  std::vector<rendalo::Item> receive =
      receiveRows(wording, in.receiveStatus, in.folderReachable, in.defaultFolder, &problem);
  std::vector<rendalo::Item> devices;
  for (const Device& device : in.devices) {
    devices.push_back(deviceRow(wording, device, payload, clip, in.sendProgress.has_value(), in.keyword,
                                isNewDevice(in.knownDevices, device)));
  }

  // While something is to be sent the devices lead; otherwise a problem that keeps
  // files out stands above them and the plain status row goes to the bottom.
  if (hasPayload) {
    if (devices.empty()) {
      output.push_back(payloadRow(wording, payload));
      output.push_back(deviceSearchRow(wording, in.searching));
    } else {
      append(output, std::move(devices));
    }
    append(output, std::move(recent));
    append(output, std::move(receive));
  } else {
    append(output, std::move(recent));
    if (problem) append(output, std::move(receive));
    if (devices.empty()) output.push_back(deviceSearchRow(wording, in.searching));
    append(output, std::move(devices));
    if (!problem) append(output, std::move(receive));
  }
  append(output, std::move(older));
  return output;
}

double rerunSeconds(bool receiving, bool sending, bool requestWaiting) {
  if (receiving || sending) return 0.5;
  if (requestWaiting) return 1.0;
  return 5.0;
}

}  // namespace localsend
