// The rows of the sending side: what is to be sent (the payload, worded here), one row
// per device nearby, the send that runs, the last send's result, the device search row
// and the payload row for when no device is there. Pure builders; queryRows places
// them and the plug-in's action handler compares the payload signatures they carry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/discovery/device_table.h"
#include "engine/send/known_devices.h"
#include "engine/send/send_job.h"
#include "engine/send/send_outcome.h"
#include "engine/send/summary.h"
#include "plugin/views/wording.h"
#include "sdk/plugin.h"

namespace localsend {

enum class PayloadKind : std::int32_t { none = 0, text = 1, chosenFiles = 2, copiedFiles = 3 };

// What Enter on a device row would send, made afresh for each query.
struct Payload {
  PayloadKind kind = PayloadKind::none;
  bool isText = false;
  std::vector<std::u16string> files;  // the chosen or copied paths, in their order
  std::string text;                   // the typed text, trimmed
  std::string title;                  // what is sent, named
  std::string subtitle;               // its size or length
  std::string hint;                   // what Enter does
  std::string details;                // the payload row's longer description
  // A short fingerprint carried in the device rows, so that an action can tell
  // whether the payload changed since the rows were shown.
  std::string signature;
  std::uint64_t chosenSerial = 0;  // chosenFiles: the serial of the chosen list; else 0
};

// The first 16 characters of the upper-case hexadecimal SHA-256 of bytes.
std::string hex16(std::string_view bytes);
// "w" + hex16 of the text; "m" (chosen) or "c" (copied) + hex16 of the paths as
// UTF-16LE, each path followed by "|"; empty for none.
std::string payloadSignature(PayloadKind kind, const std::vector<std::u16string>& files, const std::string& text);
// hex16 of the clipboard's text, empty when it holds none.
std::string clipTextSignature(const std::string& clipText);

// Picks what is to be sent: typed text (trimmed, when anything is left) wins over the
// chosen files, which win over the copied ones. copiedFiles is called only when
// neither of the first two is there, since reading the clipboard may wait. Fills the
// kind, isText, files, text, signature and chosenSerial; the texts are wordPayload's.
Payload payloadOf(std::string_view typedText, const std::vector<std::u16string>& chosenFiles,
                  std::uint64_t chosenSerial, const std::function<std::vector<std::u16string>()>& copiedFiles);

// Fills title, subtitle, hint and details from the kind, the files or the text, and
// the summary of the files (none while it is still being counted).
void wordPayload(const Wording& wording, Payload& payload, const std::optional<Summary>& summary);

// The device's kind in words, followed by its model when that says more than the kind.
std::string deviceLabel(const Wording& wording, const DeviceInfo& device);

// True when the device is not the one sent to under its name (another fingerprint),
// or was sent to over HTTPS and now offers only plain HTTP.
bool isNewDevice(const KnownDevices& known, const Device& device);

// One device; without a payload it tells how to make one (or to wait while sendActive).
// A non-empty clipTextSignature adds the "send the clipboard's text" action. A new
// device says so after its label; its row id is its own fingerprint's, so it never
// takes the place of the device remembered under its name.
rendalo::Item deviceRow(const Wording& wording, const Device& device, const Payload& payload,
                        const std::string& clipTextSignature, bool sendActive, const std::string& keyword,
                        bool newDevice = false);

rendalo::Item sendProgressRow(const Wording& wording, const SendProgress& progress, const std::string& keyword);

// The last send's result, worded; none for results that leave no row. The caller
// decides whether it is due (lastSendDue).
std::optional<rendalo::Item> lastSendRow(const Wording& wording, const SendOutcome& outcome, SteadyNanos outcomeAt,
                                         SteadyNanos now);

// The result shows while it belongs to the latest send (not older than its start), is
// less than 2 minutes old, and nothing is being sent.
bool lastSendDue(SteadyNanos outcomeAt, std::optional<SteadyNanos> lastSendStartedAt, bool sending, SteadyNanos now);

rendalo::Item deviceSearchRow(const Wording& wording, bool searching);

// What is to be sent while no device is there to send it to.
rendalo::Item payloadRow(const Wording& wording, const Payload& payload);

}  // namespace localsend
