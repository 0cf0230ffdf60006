/*
 * Builds one JSON object for each kind of event and prints it. The builders only copy values from
 * the engine's records and decide nothing about escaping; printEvent does that at the moment of
 * printing, so one event suits both a terminal and a script. The "event" key tells a reader which
 * other keys to expect.
 */
#include "cli/event_lines.h"

#include "cli/console.h"
#include "cli/terminal.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

// Shared by the request, text, outcome and registered events, so a sender looks the same in all of
// them. Whether the fingerprint was proven is not part of it; events that tell this carry
// "verified" beside the sender.
base::Json senderJson(const localsend::DeviceInfo& sender) {
  return base::Json::makeObject({{"alias", sender.alias},
                                 {"deviceModel", sender.deviceModel},
                                 {"deviceType", sender.deviceType},
                                 {"fingerprint", sender.fingerprint}});
}

}  // namespace

base::Json listeningEvent(int port, const std::vector<std::string>& addresses, const std::string& fingerprint) {
  // Each address becomes a JSON string, and no addresses give an empty array rather than a missing
  // key.
  base::Json::Array list(addresses.begin(), addresses.end());
  return base::Json::makeObject(
      {{"event", "listening"}, {"port", port}, {"addresses", base::Json(list)}, {"fingerprint", fingerprint}});
}

base::Json requestEvent(const localsend::IncomingRequest& request) {
  base::Json::Array files;
  for (const localsend::FileInfo& file : request.files) {
    files.push_back(base::Json::makeObject(
        {{"id", file.id}, {"fileName", file.fileName}, {"size", file.size}, {"fileType", file.fileType}}));
  }
  // The total is the request's own figure, not a sum made here over the files listed.
  return base::Json::makeObject({{"event", "request"},
                                 {"id", request.id},
                                 {"sender", senderJson(request.sender)},
                                 {"verified", request.verified},
                                 {"files", base::Json(files)},
                                 {"totalSize", request.totalSize}});
}

base::Json textEvent(const localsend::TextMessage& text) {
  // The text goes out whole. JSON writes a line break inside a string as an escape, so a message
  // of several lines still takes one output line.
  return base::Json::makeObject(
      {{"event", "text"}, {"id", text.id}, {"sender", senderJson(text.sender)}, {"text", text.text}});
}

base::Json progressEvent(const localsend::ReceiveProgress& progress) {
  return base::Json::makeObject({{"event", "progress"},
                                 {"files", progress.files},
                                 {"done", progress.done},
                                 {"totalBytes", progress.totalBytes},
                                 {"receivedBytes", progress.receivedBytes},
                                 {"speed", progress.speed}});
}

base::Json outcomeEvent(const localsend::ReceiveOutcome& outcome) {
  base::Json::Array files;
  // The engine holds file names and the folder as UTF-16, while JSON strings here are UTF-8, so
  // both are converted.
  for (const std::u16string& file : outcome.files) files.emplace_back(base::toUtf8(file));
  // The same keys are written whatever the kind, so a script can read "failure" and "missing"
  // without first testing that they are there.
  return base::Json::makeObject({{"event", "outcome"},
                                 {"kind", localsend::outcomeKindName(outcome.kind)},
                                 {"sender", senderJson(outcome.sender)},
                                 {"files", base::Json(files)},
                                 {"bytes", outcome.bytes},
                                 {"folder", base::toUtf8(outcome.folder)},
                                 {"failure", outcome.failure},
                                 {"missing", outcome.missing}});
}

base::Json registeredEvent(const localsend::DeviceInfo& info, const std::string& address, bool verified) {
  return base::Json::makeObject(
      {{"event", "registered"}, {"sender", senderJson(info)}, {"address", address}, {"verified", verified}});
}

base::Json stoppedEvent() { return base::Json::makeObject({{"event", "stopped"}}); }

void printEvent(const base::Json& event) {
  // A person reads the lines on a terminal: what a peer wrote is escaped there, the
  // same values, so nothing in them acts on the screen. Scripts get the data as it is.
  const base::JsonEscapes escapes =
      standardOutputIsTerminal() ? base::JsonEscapes::peerChars : base::JsonEscapes::required;
  printLine(Stream::output, event.dump(escapes));
}

}  // namespace ferrolan_cli
