// What "ferrolan-cli send" says about a send in English: the one-line reason for
// every outcome (worded by the outcome table the plug-in reads too,
// words/outcome_words.h), the items the collection left out, and the JSON outcome line
// for scripts. Pure functions of the outcome, so a table test can feed any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/send/send_outcome.h"
#include "base/json.h"

namespace ferrolan_cli {

// What the command saw of a send beside its outcome.
struct SendFacts {
  bool pinRejected = false;         // a PIN was given and it was wrong
  bool answered = true;             // the device answered the request (a cancel came later)
  std::uint64_t waitedSeconds = 0;  // how long the device was asked
};

// "Sent 2 files (13 B) to Inbox", "Inbox declined: they said no", ... A declining
// receiver's own reason, when it gave one, takes the place of "they said no", shown
// under the rule for a peer's text.
std::string sendOutcomeText(const localsend::SendOutcome& outcome, const SendFacts& facts);

// One "left out PATH: WHY" line per skipped item, at most 20, then how many more.
std::vector<std::string> skippedLines(const std::vector<localsend::SkippedItem>& skipped);

// {"event":"outcome","kind","device","text","files","bytes","error","sentBytes","skipped"}
base::Json sendOutcomeLine(const localsend::SendOutcome& outcome);

}  // namespace ferrolan_cli
