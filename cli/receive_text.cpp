/*
 * Builds the readable sentences of the receive command and returns them as strings; printing is
 * left to the caller. Names, models and fingerprints given by a sender go through shownName, and
 * message text through shownLines, before they join a line. Long lists are cut at a fixed count
 * and end with a line telling how many more there were. The small helpers at the top keep a
 * sender, a file count or a fingerprint worded alike in the different messages.
 */
#include "cli/receive_text.h"

#include <algorithm>

#include "cli/device_lookup.h"
#include "cli/display_text.h"
#include "cli/progress_text.h"
#include "cli/trust_lookup.h"
#include "base/amount_text.h"
#include "base/text.h"
#include "words/outcome_words.h"

namespace ferrolan_cli {
namespace {

// Limits both the files offered in a request and the files saved in an outcome.
constexpr std::size_t kListedFiles = 20;
// Any device may send a text without asking, and one of 64 KiB can hold tens of
// thousands of line breaks: more lines than this would scroll all else off the screen.
constexpr std::size_t kListedTextLines = 100;
constexpr std::size_t kNameUnits = 40;
constexpr std::size_t kFileNameUnits = 100;

std::string sender(const localsend::DeviceInfo& info) { return shownName(info.alias, kNameUnits); }

// "Tester (Linux desktop)"; the model and type as the sender gave them.
std::string senderWithKind(const localsend::DeviceInfo& info) {
  // Trimming covers a missing half: no model and type "desktop" leave just "desktop". When both
  // are empty only the joining space remains, it is trimmed away, and the brackets are dropped.
  std::string kind = base::trimSpace(shownName(info.deviceModel, 24) + " " + shownName(info.deviceType, 12));
  return sender(info) + (kind.empty() ? "" : " (" + kind + ")");
}

std::string savedOf(const localsend::ReceiveOutcome& outcome) {
  // A negative missing count is raised to 0 first, since the cast would otherwise turn it into a
  // huge number. With 3 files saved and 2 missing, declared is 5.
  const std::uint64_t declared = outcome.files.size() + static_cast<std::uint64_t>(std::max(outcome.missing, 0));
  return std::to_string(outcome.files.size()) + " of " + filesText(declared) + " saved";
}

// The whole fingerprint a certificate proved, so that the person can trust the
// sender later ("ferrolan-cli trust add"); nothing for a claim no certificate backs.
std::string provenFingerprint(const localsend::DeviceInfo& info, bool verified) {
  return verified ? " (fingerprint " + shownName(info.fingerprint, kFingerprintLength) + ")" : std::string();
}

std::string moreFiles(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " more file" : " more files");
}

// Senders that try the preferred port first find another program there.
std::string portNote(const ListeningFacts& facts) {
  // No note when no port was asked for (0) or the asked one was obtained.
  if (facts.askedPort == 0 || facts.port == facts.askedPort) return "";
  return " (" + std::to_string(facts.askedPort) + " is taken by another program)";
}

}  // namespace

std::string filesText(std::uint64_t count) { return base::fileCountText(count, false); }

// Gives three lines: who listens and where, the rules for what comes in, and the fingerprint.
// ReceiveReport calls this only with a port other than 0.
std::vector<std::string> listeningLines(const ListeningFacts& facts) {
  std::string addresses;
  for (const std::string& address : facts.addresses) addresses += (addresses.empty() ? "" : ", ") + address;
  std::vector<std::string> lines;
  lines.push_back("Receiving as \"" + shownName(facts.alias) + "\" on " + addresses + ", port " +
                  std::to_string(facts.port) + portNote(facts) +
                  (facts.announced ? "" : " (not announced: no usable network, so senders must give the address)"));
  std::string rules = "Files go to " + facts.folder;
  if (facts.pin) rules += " · senders must give the PIN";
  // There is no default branch, so an answer without a case here would leave the line silent about
  // how requests are decided.
  switch (facts.answer) {
    case ListeningFacts::Answer::accept:
      rules += " · every request is accepted";
      break;
    case ListeningFacts::Answer::ask:
      rules += " · each request is asked here";
      break;
    case ListeningFacts::Answer::decline:
      rules += " · requests are declined: there is no terminal to ask on (--accept takes them all)";
      break;
    case ListeningFacts::Answer::trusted:
      rules += " · trusted devices are accepted, all others declined (see \"ferrolan-cli trust\")";
      break;
  }
  lines.push_back(rules);
  // The ellipsis appears only when something was cut off; substr takes a shorter fingerprint
  // whole.
  lines.push_back("Fingerprint " + facts.fingerprint.substr(0, kFingerprintListed) +
                  (facts.fingerprint.size() > kFingerprintListed ? "…" : "") + " · Ctrl+C stops");
  return lines;
}

std::vector<std::string> requestLines(const localsend::IncomingRequest& request) {
  std::vector<std::string> lines;
  // A request shows either the proven fingerprint or the words that the identity was not checked,
  // never both, as the two depend on the same flag.
  lines.push_back(senderWithKind(request.sender) + (request.verified ? "" : ", identity not checked,") +
                  " wants to send " + filesText(request.files.size()) + ", " + base::sizeText(request.totalSize) +
                  provenFingerprint(request.sender, request.verified) + ":");
  for (std::size_t i = 0; i < request.files.size() && i < kListedFiles; ++i) {
    const localsend::FileInfo& file = request.files[i];
    lines.push_back("  " + shownName(file.fileName, kFileNameUnits) + "  " + base::sizeText(file.size));
  }
  // With 23 files, 20 are listed and this line says "… and 3 more files"; with exactly 20 it does
  // not appear.
  if (request.files.size() > kListedFiles) {
    lines.push_back("  … and " + moreFiles(request.files.size() - kListedFiles));
  }
  return lines;
}

std::string promptText() { return "Accept? [y/N] "; }

std::string declinedWithoutTerminal(const localsend::IncomingRequest& request) {
  return "declined " + filesText(request.files.size()) + " from " + sender(request.sender) +
         ": there is no terminal to ask on (start with --accept to take every request)";
}

// Tells three cases apart: no certificate shown, a certificate that differs from the claimed
// fingerprint, and a matching one that is not trusted. Only the last offers the command to trust
// the device, as only there do claim and certificate agree.
std::string declinedUntrusted(const localsend::Offer& offer) {
  const std::string what = offer.text ? "a text" : "a transfer";
  const std::string claimed = shownName(offer.sender.fingerprint.substr(0, kFingerprintShown));
  // Must come before the comparison below, where an empty certificate would be reported as a
  // mismatch.
  if (offer.certificate.empty()) {
    return "declined " + what + " from " + sender(offer.sender) + " at " + offer.address + " (claims fingerprint " +
           claimed + "): it showed no certificate, so it cannot be a trusted device";
  }
  const std::string certificate = shownName(offer.certificate, kFingerprintLength);
  // Compares the values as received, not their shortened display forms, so a difference past the
  // shown part still counts. Upper and lower case are taken as equal.
  if (!base::equalsNoCase(offer.certificate, offer.sender.fingerprint)) {
    return "declined " + what + " from " + sender(offer.sender) + " at " + offer.address + ": it claims fingerprint " +
           claimed + " but its certificate is " + certificate.substr(0, kFingerprintShown);
  }
  return "declined " + what + " from " + sender(offer.sender) + " (fingerprint " +
         certificate.substr(0, kFingerprintShown) + "): not a trusted device; \"ferrolan-cli trust add " + certificate +
         "\" trusts it";
}

std::vector<std::string> textLines(const localsend::TextMessage& text) {
  std::vector<std::string> lines = {
      "Text from " + sender(text.sender) +
      (text.verified ? provenFingerprint(text.sender, true) : std::string(" (identity not checked)")) + ":"};
  const std::vector<std::string> shown = shownLines(text.text);
  // The limit counts the lines shownLines returns. A text of 130 lines gives 100 of them, then a
  // line for the other 30.
  for (std::size_t i = 0; i < shown.size() && i < kListedTextLines; ++i) lines.push_back("  " + shown[i]);
  if (shown.size() > kListedTextLines) {
    const std::size_t more = shown.size() - kListedTextLines;
    lines.push_back("  … and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                    " (receive --json gives the whole text)");
  }
  return lines;
}

std::string receiveProgressLine(const localsend::ReceiveProgress& progress, double speed,
                                std::optional<std::uint64_t> secondsLeft) {
  // Two measures stand side by side: bytes received out of the total, and whole files done out of
  // those expected.
  return progressLine(progress.receivedBytes, progress.totalBytes, speed, secondsLeft) + " · " +
         std::to_string(progress.done) + " of " + filesText(progress.files) + " saved";
}

// The first line is a worded sentence chosen by the kind of outcome, with its gaps filled from the
// values below; the saved files follow, up to the listing limit.
std::vector<std::string> outcomeLines(const localsend::ReceiveOutcome& outcome) {
  const std::string folder = base::toUtf8(outcome.folder);
  // Every value is prepared whatever the kind, so a wording can use those it needs. "where" is
  // empty when nothing was saved, which keeps a sentence from naming a folder that received no
  // file.
  const localsend::Fills fills = {{"sender", sender(outcome.sender)},
                                  {"count", filesText(outcome.files.size())},
                                  {"size", base::sizeText(outcome.bytes)},
                                  {"folder", folder},
                                  {"savedOf", savedOf(outcome)},
                                  {"where", outcome.files.empty() ? std::string() : " in " + folder},
                                  {"why", std::string(localsend::missingReason(outcome.failure).en)}};
  const localsend::ReceiveOutcomeWords* words = localsend::receiveOutcomeWords(localsend::wordedKind(outcome));
  // A kind without words gives an empty first line, not a null access, and the saved files are
  // still listed.
  const std::string head = words != nullptr ? localsend::filled(words->line, fills) : std::string();
  std::vector<std::string> lines = {head};
  for (std::size_t i = 0; i < outcome.files.size() && i < kListedFiles; ++i) {
    // The limit is far above the one for offered names, so that a long saved path is not cut at
    // 100.
    lines.push_back("  " + shownName(base::toUtf8(outcome.files[i]), 4096));
  }
  if (outcome.files.size() > kListedFiles) {
    lines.push_back("  … and " + moreFiles(outcome.files.size() - kListedFiles));
  }
  return lines;
}

}  // namespace ferrolan_cli
