/*
 * Checks the tables that word send and receive outcomes, and the functions that fill their
 * patterns. The first two tests walk the outcome kinds and pass each sentence to expectPhrase or
 * expectLine, which use fillsIn to compare its names in braces with the sets of fills declared
 * here. A misspelt name therefore fails here, while filled itself leaves an unknown name standing.
 * The later tests cover the step from an outcome to its worded kind, the replacement of fills, and
 * finished command-line sentences.
 */
#include "words/outcome_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace localsend {
namespace {

// The fills a caller gives each column; a name outside them would reach a person as
// "{name}".
const std::set<std::string_view> kSendFills = {"device", "count", "files", "size"};
// Holds the four names of kSendFills and more, so a name allowed only here still fails in a title,
// reason or notification.
const std::set<std::string_view> kSendLineFills = {"device",  "count",  "files", "size",   "sent", "howFar",
                                                   "pinHint", "waited", "title", "reason", "word", "text"};
const std::set<std::string_view> kReceiveFills = {"count", "size", "label", "click", "saved", "missing", "why"};
// Not a superset of kReceiveFills: "label", "click", "saved" and "missing" are refused in a line,
// and "sender", "folder", "savedOf" and "where" in a notification.
const std::set<std::string_view> kReceiveLineFills = {"sender", "count", "size", "folder", "savedOf", "where", "why"};

// The names in braces that a pattern holds.
std::set<std::string> fillsIn(std::string_view pattern) {
  // A set, so neither the order nor the repetition of names counts, and two languages may place
  // the same fills differently.
  std::set<std::string> names;
  // The search resumes one character after the opening brace, not after the closing one, so
  // "{a{b}" yields both "a{b" and "b".
  for (std::size_t open = pattern.find('{'); open != std::string_view::npos; open = pattern.find('{', open + 1)) {
    const std::size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    names.insert(std::string(pattern.substr(open + 1, close - open - 1)));
  }
  return names;
}

// Both languages or neither, and only fills the callers give, the same in both.
void expectPhrase(const Phrase& phrase, const std::set<std::string_view>& known, const std::string& where) {
  // Two empty texts pass, since some kinds leave a sentence out; callers that need one check for
  // emptiness themselves.
  EXPECT_EQ(phrase.zh.empty(), phrase.en.empty()) << where << ": one language only";
  EXPECT_EQ(fillsIn(phrase.zh), fillsIn(phrase.en)) << where << ": the languages take different fills";
  for (const std::string& name : fillsIn(phrase.en)) EXPECT_TRUE(known.count(name)) << where << ": {" << name << "}";
}

// Takes one text instead of a Phrase, and unlike expectPhrase refuses an empty one.
void expectLine(std::string_view line, const std::set<std::string_view>& known, const std::string& where) {
  EXPECT_FALSE(line.empty()) << where << ": no line for the command line";
  for (const std::string& name : fillsIn(line)) EXPECT_TRUE(known.count(name)) << where << ": {" << name << "}";
}

TEST(OutcomeWords, EverySendKindHasItsSentencesInBothLanguages) {
  // Casting the running number reaches every kind only while the enumerators count up from 0
  // without gaps and kKindCount keeps pace with them.
  for (int number = 0; number < SendOutcome::kKindCount; ++number) {
    const auto kind = static_cast<SendOutcome::Kind>(number);
    for (bool textSend : {false, true}) {
      const std::string where = std::string(sendOutcomeKindName(kind)) + (textSend ? " (text)" : " (files)");
      const SendOutcomeWords* words = sendOutcomeWords(kind, textSend);
      // Asserts, not expects, because the lines below dereference the pointer.
      ASSERT_NE(words, nullptr) << where;
      EXPECT_EQ(words->kind, kind) << where;
      expectPhrase(words->title, kSendFills, where + " title");
      expectPhrase(words->reason, kSendFills, where + " reason");
      expectPhrase(words->toastWord, kSendFills, where + " notification word");
      expectPhrase(words->toastText, kSendFills, where + " notification text");
      expectLine(words->line, kSendLineFills, where + " line");
      // A notification without its text, or a row without its title, would show half.
      EXPECT_EQ(words->toastWord.empty(), words->toastText.empty()) << where;
      // One direction only: a title may stand without a reason, but a reason needs its title.
      if (words->title.empty()) {
        EXPECT_TRUE(words->reason.empty()) << where;
      }
    }
  }
  // Only the user's own cancel goes unmentioned in the plug-in.
  EXPECT_TRUE(sendOutcomeWords(SendOutcome::Kind::cancelled, false)->toastWord.empty());
  EXPECT_NE(sendOutcomeWords(SendOutcome::Kind::tooSoon, true)->title.en,
            sendOutcomeWords(SendOutcome::Kind::tooSoon, false)->title.en);
  // The first number past the last kind must give null.
  EXPECT_EQ(sendOutcomeWords(static_cast<SendOutcome::Kind>(SendOutcome::kKindCount), false), nullptr);

  for (SendFollowUp followUp :
       {SendFollowUp::sendAgain, SendFollowUp::sendOnceMore, SendFollowUp::lookAgain, SendFollowUp::gotIt}) {
    const FollowUpWords& words = followUpWords(followUp);
    // With no known fills, any name in braces fails, so these phrases must be plain text.
    expectPhrase(words.enter, {}, "follow-up enter");
    expectPhrase(words.actionTitle, {}, "follow-up action");
    EXPECT_FALSE(words.enter.empty());
    EXPECT_FALSE(words.actionTitle.empty());
  }
}

TEST(OutcomeWords, EveryReceiveKindHasItsSentencesInBothLanguages) {
  // The bound is the enumerator noFolder itself, inclusive; a kind placed after it is reached only
  // if the bound moves too.
  for (int number = 0; number <= static_cast<int>(ReceiveOutcome::Kind::noFolder); ++number) {
    const auto kind = static_cast<ReceiveOutcome::Kind>(number);
    const std::string where = outcomeKindName(kind);
    const ReceiveOutcomeWords* words = receiveOutcomeWords(kind);
    ASSERT_NE(words, nullptr) << where;
    EXPECT_EQ(words->kind, kind) << where;
    expectPhrase(words->toastWord, kReceiveFills, where + " notification word");
    expectPhrase(words->toastText, kReceiveFills, where + " notification text");
    EXPECT_EQ(words->toastWord.empty(), words->toastText.empty()) << where;
    expectLine(words->line, kReceiveLineFills, where + " line");
  }
  EXPECT_EQ(receiveOutcomeWords(static_cast<ReceiveOutcome::Kind>(99)), nullptr);
  // Every failure class has its reason, and an unknown class reads as the network's.
  for (std::int32_t failure : {0, 1, 2, 7, -1}) {
    expectPhrase(missingReason(failure), {}, "missing reason " + std::to_string(failure));
    EXPECT_FALSE(missingReason(failure).empty());
  }
  // 7 stands for an unknown class and 0 for the network's; equal English texts show the fallback.
  EXPECT_EQ(missingReason(7).en, missingReason(0).en);
  EXPECT_NE(missingReason(1).en, missingReason(2).en);
  for (ReceiveClick click : {ReceiveClick::openFolder, ReceiveClick::see}) {
    expectPhrase(clickWords(click), {}, "click");
    EXPECT_FALSE(clickWords(click).empty());
  }
}

TEST(OutcomeWords, DoneWithMissingFilesIsWordedAsIncomplete) {
  ReceiveOutcome outcome;
  outcome.kind = ReceiveOutcome::Kind::done;
  EXPECT_EQ(wordedKind(outcome), ReceiveOutcome::Kind::done);
  outcome.missing = 1;
  EXPECT_EQ(wordedKind(outcome), ReceiveOutcome::Kind::incomplete);
  // missing is still 1 here, which shows that only done turns into incomplete.
  outcome.kind = ReceiveOutcome::Kind::cancelledThere;
  EXPECT_EQ(wordedKind(outcome), ReceiveOutcome::Kind::cancelledThere);
}

TEST(OutcomeWords, FillsReplaceTheirNamesOnceAndLeaveOtherBraces) {
  struct Case {
    std::string_view pattern;
    std::string expected;
  };
  // The device's value holds "{count}" itself, so a second pass over inserted text would show as
  // "Pad 2 files". The empty value tells a known name with nothing to insert, which vanishes, from
  // an unknown one, which stays.
  const Fills fills = {{"device", "Pad {count}"}, {"count", "2 files"}, {"empty", ""}};
  const Case cases[] = {
      {"{device} took {count}", "Pad {count} took 2 files"},  // a value is not read again
      {"No answer from {device}", "No answer from Pad {count}"},
      {"{unknown} and {count}", "{unknown} and 2 files"},
      {"[{empty}]", "[]"},
      {"open { brace {count}", "open { brace {count}"},  // "{ brace {count}" is one unknown name
      {"no close {count", "no close {count"},
      {"", ""},
      {"{count}{count}", "2 files2 files"},
  };
  for (const Case& c : cases) EXPECT_EQ(filled(c.pattern, fills), c.expected) << c.pattern;
}

TEST(OutcomeWords, CommandLineSentenceBeginsTheRowsSentencesInLowerCaseButNotANameAtTheirStart) {
  using Kind = SendOutcome::Kind;
  struct Case {
    Kind kind;
    bool textSend;
    std::string expected;
  };
  // "Zed" starts with a capital so that lowering a leading name would show as "zed declined". No
  // title, reason, word or text is passed, although a line may name them.
  const Fills fills = {{"device", "Zed"},
                       {"count", "2 files"},
                       {"files", "2"},
                       {"size", "9 B"},
                       {"sent", "9 B"},
                       {"howFar", "far"},
                       {"pinHint", "give it with --pin"},
                       {"waited", "2 min 1 s"}};
  const Case cases[] = {
      {Kind::sent, false, "Sent 2 files (9 B) to Zed"},
      {Kind::declined, false, "Zed declined: they said no"},
      {Kind::noAnswer, false, "no answer from Zed: nobody answered in 2 min 1 s"},
      {Kind::pinNotGiven, false, "not sent to Zed: it wants a PIN, give it with --pin"},
      {Kind::unreachable, false, "could not reach Zed: is LocalSend still open there, on the same network?"},
      {Kind::wrongDevice, false, "not sent to Zed: another device is there now; nothing was sent, to be safe"},
      {Kind::nothingToSend, false, "nothing to send"},
      {Kind::tooSoon, true, "Zed just got a text; wait a few seconds"},
      {Kind::tooManyFiles, false, "Zed takes fewer files at once; send them in a few goes"},
  };
  for (const Case& c : cases) {
    // The result is dereferenced unchecked, so each case must pair a kind and textSend that have
    // an entry.
    EXPECT_EQ(sendOutcomeLine(*sendOutcomeWords(c.kind, c.textSend), fills), c.expected) << sendOutcomeKindName(c.kind);
  }
}

}  // namespace
}  // namespace localsend
