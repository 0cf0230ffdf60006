#include "cli/send_text.h"

#include "cli/display_text.h"
#include "cli/receive_text.h"
#include "cli/system_words.h"
#include "base/amount_text.h"
#include "base/text.h"

namespace ferrolan_cli {
namespace {

using Kind = localsend::SendOutcome::Kind;

constexpr std::size_t kListedSkips = 20;

// "3.0 MB of 10.0 MB (1 of 3 files)": how far a send got before it ended.
std::string howFar(const localsend::SendOutcome& outcome) {
  return base::sizeText(outcome.sentBytes) + " of " + base::sizeText(outcome.bytes) + " went (" +
         std::to_string(outcome.files) + " whole " + (outcome.files == 1 ? "file" : "files") + ")";
}

}  // namespace

std::string sendOutcomeText(const localsend::SendOutcome& outcome, bool pinRejected) {
  const std::string device = shownName(outcome.device);
  std::string reason;
  switch (outcome.kind) {
    case Kind::sent:
      reason = "Sent " + filesText(outcome.files) + " (" + base::sizeText(outcome.sentBytes) + ") to " + device;
      break;
    case Kind::textDelivered:
      reason = device + " got the text";
      break;
    case Kind::declined:
      reason = device + " declined: they said no";
      break;
    case Kind::busy:
      reason = device + " is busy: it is receiving something else";
      break;
    case Kind::noAnswer:
      reason = "no answer from " + device + ": nobody accepted in 3 minutes";
      break;
    case Kind::pinNotGiven:
      reason = "not sent to " + device + ": it wants a PIN" +
               (pinRejected ? ", and the one given was wrong" : ", give it with --pin");
      break;
    case Kind::tooManyPins:
      reason = device + " says too many PINs were wrong; wait a while";
      break;
    case Kind::unreachable:
      reason = "could not reach " + device + ": is LocalSend still open there?";
      break;
    case Kind::wrongDevice:
      reason = "not sent to " + device + ": another device is there now; nothing was sent, to be safe";
      break;
    case Kind::interrupted:
      // A file of ours that could not be read is this side's fault, not the network's.
      if (outcome.failedHere) return "not all sent to " + device + ": " + outcome.error + "; " + howFar(outcome);
      reason = "not all sent to " + device + ": " + howFar(outcome) +
               ", then it stopped (cancelled there, or the network dropped)";
      break;
    case Kind::cancelled:
      reason = "cancelled: " + howFar(outcome);
      break;
    case Kind::nothingToSend:
      reason = "nothing to send";
      break;
    case Kind::tooSoon:
      reason = outcome.text ? device + " just got a text; wait a few seconds" : device + " just said no; wait a moment";
      break;
    case Kind::noRoom:
      reason = "no room on " + device + ": not enough space there, or where it saves cannot be reached";
      break;
    case Kind::tooManyFiles:
      reason = device + " takes fewer files at once; send them in a few goes";
      break;
  }
  if (!outcome.error.empty()) reason += " (" + withSystemWords(outcome.error) + ")";
  return reason;
}

std::vector<std::string> skippedLines(const std::vector<localsend::SkippedItem>& skipped) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < skipped.size() && i < kListedSkips; ++i) {
    lines.push_back("left out " + shownName(base::toUtf8(skipped[i].path), 4096) + ": " + skipped[i].reason);
  }
  if (skipped.size() > kListedSkips) {
    const std::size_t more = skipped.size() - kListedSkips;
    lines.push_back("… and " + std::to_string(more) + (more == 1 ? " more item" : " more items") + " left out");
  }
  return lines;
}

base::Json sendOutcomeLine(const localsend::SendOutcome& outcome) {
  base::Json line = base::Json::makeObject({{"event", "outcome"}});
  line.set("kind", localsend::sendOutcomeKindName(outcome.kind));
  line.set("device", outcome.device);
  line.set("text", outcome.text);
  line.set("files", outcome.files);
  line.set("bytes", outcome.bytes);
  line.set("error", outcome.error);
  line.set("sentBytes", outcome.sentBytes);
  line.set("skipped", static_cast<std::uint64_t>(outcome.skipped.size()));
  return line;
}

}  // namespace ferrolan_cli
