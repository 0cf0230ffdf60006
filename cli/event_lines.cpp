#include "cli/event_lines.h"

#include "cli/console.h"
#include "cli/terminal.h"
#include "sdk/text.h"

namespace ferrolan_cli {
namespace {

rendalo::Json senderJson(const localsend::DeviceInfo& sender) {
  return rendalo::Json::makeObject({{"alias", sender.alias},
                                    {"deviceModel", sender.deviceModel},
                                    {"deviceType", sender.deviceType},
                                    {"fingerprint", sender.fingerprint}});
}

}  // namespace

rendalo::Json listeningEvent(int port, const std::vector<std::string>& addresses, const std::string& fingerprint) {
  rendalo::Json::Array list(addresses.begin(), addresses.end());
  return rendalo::Json::makeObject(
      {{"event", "listening"}, {"port", port}, {"addresses", rendalo::Json(list)}, {"fingerprint", fingerprint}});
}

rendalo::Json requestEvent(const localsend::IncomingRequest& request) {
  rendalo::Json::Array files;
  for (const localsend::FileInfo& file : request.files) {
    files.push_back(rendalo::Json::makeObject(
        {{"id", file.id}, {"fileName", file.fileName}, {"size", file.size}, {"fileType", file.fileType}}));
  }
  return rendalo::Json::makeObject({{"event", "request"},
                                    {"id", request.id},
                                    {"sender", senderJson(request.sender)},
                                    {"verified", request.verified},
                                    {"files", rendalo::Json(files)},
                                    {"totalSize", request.totalSize}});
}

rendalo::Json textEvent(const localsend::TextMessage& text) {
  return rendalo::Json::makeObject(
      {{"event", "text"}, {"id", text.id}, {"sender", senderJson(text.sender)}, {"text", text.text}});
}

rendalo::Json progressEvent(const localsend::ReceiveProgress& progress) {
  return rendalo::Json::makeObject({{"event", "progress"},
                                    {"files", progress.files},
                                    {"done", progress.done},
                                    {"totalBytes", progress.totalBytes},
                                    {"receivedBytes", progress.receivedBytes},
                                    {"speed", progress.speed}});
}

rendalo::Json outcomeEvent(const localsend::ReceiveOutcome& outcome) {
  rendalo::Json::Array files;
  for (const std::u16string& file : outcome.files) files.emplace_back(rendalo::toUtf8(file));
  return rendalo::Json::makeObject({{"event", "outcome"},
                                    {"kind", localsend::outcomeKindName(outcome.kind)},
                                    {"sender", senderJson(outcome.sender)},
                                    {"files", rendalo::Json(files)},
                                    {"bytes", outcome.bytes},
                                    {"folder", rendalo::toUtf8(outcome.folder)},
                                    {"failure", outcome.failure},
                                    {"missing", outcome.missing}});
}

rendalo::Json registeredEvent(const localsend::DeviceInfo& info, const std::string& address, bool verified) {
  return rendalo::Json::makeObject(
      {{"event", "registered"}, {"sender", senderJson(info)}, {"address", address}, {"verified", verified}});
}

rendalo::Json stoppedEvent() { return rendalo::Json::makeObject({{"event", "stopped"}}); }

void printEvent(const rendalo::Json& event) {
  // A person reads the lines on a terminal: what a peer wrote is escaped there, the
  // same values, so nothing in them acts on the screen. Scripts get the data as it is.
  const rendalo::JsonEscapes escapes =
      standardOutputIsTerminal() ? rendalo::JsonEscapes::peerChars : rendalo::JsonEscapes::required;
  printLine(Stream::output, event.dump(escapes));
}

}  // namespace ferrolan_cli
