#include "cli/send_text.h"

#include "cli/display_text.h"
#include "cli/progress_text.h"
#include "cli/receive_text.h"
#include "cli/system_words.h"
#include "base/amount_text.h"
#include "base/text.h"
#include "words/outcome_words.h"

namespace ferrolan_cli {
namespace {

using Kind = localsend::SendOutcome::Kind;

constexpr std::size_t kListedSkips = 20;
// A receiver's reason is shown on the one line of the outcome, so it is kept short.
constexpr std::size_t kShownReason = 160;

// "3.0 MB of 10.0 MB (1 of 3 files)": how far a send got before it ended.
std::string howFar(const localsend::SendOutcome& outcome) {
  return base::sizeText(outcome.sentBytes) + " of " + base::sizeText(outcome.bytes) + " went (" +
         std::to_string(outcome.files) + " whole " + (outcome.files == 1 ? "file" : "files") + ")";
}

// What a declining receiver said, as it may be shown, or empty when it said nothing
// more than no: "Rejected" is every receiver's plain refusal, and the table's own
// reason words that better.
std::string declineReason(const localsend::SendOutcome& outcome) {
  if (outcome.kind != Kind::declined) return std::string();
  const std::string reason = base::trimSpace(shownName(outcome.message, kShownReason));
  return reason == "Rejected" ? std::string() : reason;
}

}  // namespace

std::string sendOutcomeText(const localsend::SendOutcome& outcome, const SendFacts& facts) {
  const std::string device = shownName(outcome.device);
  // A file of ours that could not be read is this side's fault, not the network's.
  if (outcome.kind == Kind::interrupted && outcome.failedHere) {
    return "not all sent to " + device + ": " + outcome.error + "; " + howFar(outcome);
  }
  // Before the answer the request's files are only offered: none of them went.
  if (outcome.kind == Kind::cancelled && !facts.answered) {
    return "cancelled before " + device + " answered; nothing was sent";
  }
  localsend::Fills fills = {{"device", device},
                            {"count", filesText(outcome.files)},
                            {"files", std::to_string(outcome.files)},
                            {"size", base::sizeText(outcome.bytes)},
                            {"sent", base::sizeText(outcome.sentBytes)},
                            {"howFar", howFar(outcome)},
                            {"pinHint", facts.pinRejected ? "and the one given was wrong" : "give it with --pin"},
                            {"waited", durationText(facts.waitedSeconds)}};
  const localsend::SendOutcomeWords* words = localsend::sendOutcomeWords(outcome.kind, outcome.text);
  // The receiver's own reason, when it gave one, in place of the row's; filled in, never
  // read as a pattern.
  if (const std::string reason = declineReason(outcome); !reason.empty()) fills.push_back({"reason", reason});
  std::string sentence;
  if (words != nullptr) sentence = localsend::sendOutcomeLine(*words, fills);
  if (!outcome.error.empty()) sentence += " (" + withSystemWords(outcome.error) + ")";
  return sentence;
}

std::vector<std::string> skippedLines(const std::vector<localsend::SkippedItem>& skipped) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < skipped.size() && i < kListedSkips; ++i) {
    lines.push_back("left out " + shownName(base::toUtf8(skipped[i].path), 4096) + ": " + skipped[i].reason);
  }
  // With 23 skipped items, 20 get a line of their own and the last line says "… and 3 more items
  // left out".
  if (skipped.size() > kListedSkips) {
    const std::size_t more = skipped.size() - kListedSkips;
    lines.push_back("… and " + std::to_string(more) + (more == 1 ? " more item" : " more items") + " left out");
  }
  return lines;
}

base::Json sendOutcomeLine(const localsend::SendOutcome& outcome) {
  base::Json line = base::Json::makeObject({{"event", "outcome"}});
  line.set("kind", localsend::sendOutcomeKindName(outcome.kind));
  // Scripts get the device name and the error as the outcome holds them, without the rewording
  // done for people.
  line.set("device", outcome.device);
  line.set("text", outcome.text);
  line.set("files", outcome.files);
  line.set("bytes", outcome.bytes);
  line.set("error", outcome.error);
  line.set("sentBytes", outcome.sentBytes);
  // Only the number of skipped items goes into the JSON, not their paths or reasons.
  line.set("skipped", static_cast<std::uint64_t>(outcome.skipped.size()));
  return line;
}

}  // namespace ferrolan_cli
