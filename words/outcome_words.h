// The sentences that tell how a send or a receive ended, in both languages: one table
// row per outcome kind, read by the plug-in's last send row and notifications and by
// ferrolan-cli's lines, so that no two places word the same outcome apart. A sentence
// holds fills in braces ("{device} declined") that the caller's names and numbers
// replace; the fills each column takes are listed beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/receive/receiver_records.h"
#include "engine/send/send_outcome.h"

namespace localsend {

// One sentence in Chinese and English; both empty where the kind shows nothing there.
struct Phrase {
  std::string_view zh;
  std::string_view en;
  bool empty() const { return en.empty(); }
};

// A name or number put into a sentence in place of "{name}".
struct Fill {
  std::string_view name;
  std::string value;
};
using Fills = std::vector<Fill>;

// The pattern with every "{name}" that fills names replaced by its value, in one pass
// (a value is never read again for braces); other braces stay as written.
std::string filled(std::string_view pattern, const Fills& fills);

// What Enter on the last send row does next: send the same again (worded "again" after
// a failure, "once more" after a success), look for devices, or put the row away.
enum class SendFollowUp : std::int32_t { sendAgain = 0, sendOnceMore = 1, lookAgain = 2, gotIt = 3 };

struct FollowUpWords {
  Phrase enter;        // ends the row's subtitle ("Enter sends it again")
  Phrase actionTitle;  // the row action's title ("Send again")
};
const FollowUpWords& followUpWords(SendFollowUp followUp);

// Which sends a row of the send table words: most kinds read the same for both.
enum class SendOf : std::int32_t { any = 0, text = 1, files = 2 };

// Fills of the send table: {device} the receiver's alias, {count} "3 files",
// {files} the bare number of files, {size} the size of the request's files. The
// command line's line adds {sent} (the size that went), {howFar}, {pinHint}, {waited}
// (how long the device was asked, "2 min 1 s"), and the
// row's and the notification's own sentences as {title}, {reason}, {word}, {text}.
struct SendOutcomeWords {
  SendOutcome::Kind kind;
  SendOf of;
  Phrase title;           // the last send row's title; empty: the send leaves no row
  Phrase reason;          // leads the row's subtitle, before the follow-up's words
  SendFollowUp followUp;  // what Enter on the row does
  Phrase toastWord;       // the notification's title before the name; empty: none
  Phrase toastText;       // the notification's text
  std::string_view line;  // ferrolan-cli's sentence, in English
};

// The words for a send that ended so; none for a kind number outside the enum.
const SendOutcomeWords* sendOutcomeWords(SendOutcome::Kind kind, bool textSend);
// Every row of the send table, in the order of the kinds.
const std::vector<SendOutcomeWords>& sendOutcomeTable();

// ferrolan-cli's sentence for a send outcome: the line's pattern with the row's and
// the notification's English sentences put in, each begun in lower case as the middle
// of a sentence is (a fill at their start, such as a device's name, is left as given).
// A fill named "title", "reason", "word" or "text" takes the place of that sentence.
std::string sendOutcomeLine(const SendOutcomeWords& words, const Fills& fills);

// Fills of the receive table: {sender} the sender's alias, {count} "2 files" saved,
// {size} the bytes received (the declared total for noSpace and noFolder), {label} the
// folder's short label, {folder} its whole path, {click} what a click on the
// notification does, {saved} and {missing} numbers of files, {savedOf} "1 of 2 files
// saved", {where} " in FOLDER" when files were saved, {why} the missingReason.
struct ReceiveOutcomeWords {
  ReceiveOutcome::Kind kind;
  Phrase toastWord;       // the notification's title before the name; empty: none
  Phrase toastText;       // the notification's text
  std::string_view line;  // ferrolan-cli's first line, in English
};

// The words for a receive that ended so; none for a kind number outside the enum. A
// done outcome that reports missing files is worded as incomplete (wordedKind).
const ReceiveOutcomeWords* receiveOutcomeWords(ReceiveOutcome::Kind kind);
ReceiveOutcome::Kind wordedKind(const ReceiveOutcome& outcome);
const std::vector<ReceiveOutcomeWords>& receiveOutcomeTable();

// Why some files of a receive did not arrive, by the worst failure class: 2 a fault on
// this side, 1 a checksum that did not agree, any other the sender or the network.
const Phrase& missingReason(std::int32_t failure);

// What a click on a receive's notification does.
enum class ReceiveClick : std::int32_t { openFolder = 0, see = 1 };
const Phrase& clickWords(ReceiveClick click);

}  // namespace localsend
