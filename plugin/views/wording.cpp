/*
 * Turns counts, ages, folder paths and send outcomes into display text in one of two languages.
 * The language is fixed when a Wording is built, and its methods reach it through the pick
 * overloads or the stored flag. Folder labels lean on the system's own trimming, comparing and
 * root rules, while send results come from the outcome tables, whose sentences have their fills
 * put in here.
 */
#include "plugin/views/wording.h"

#include <utility>

#include "plugin/views/system_forms.h"
#include "base/path_component.h"
#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {
namespace {

constexpr SteadyNanos kMinute = 60 * kSecond;

}  // namespace

Wording::Wording(std::string locale) : chinese_(locale != "en") {}

bool Wording::isChinese() const { return chinese_; }

std::string Wording::pick(std::string_view zh, std::string_view en) const { return std::string(chinese_ ? zh : en); }

std::string Wording::pick(const Phrase& phrase, const Fills& fills) const {
  return filled(chinese_ ? phrase.zh : phrase.en, fills);
}

std::string Wording::countText(std::uint64_t n) const { return base::fileCountText(n, chinese_); }

// A time at or after now gives 0 minutes. Division rounds down, so 59 s reads "just now" and 119 s
// reads "1 min ago".
std::string Wording::timeAgo(SteadyNanos at, SteadyNanos now) const {
  // Unsigned difference: far-apart times must not overflow.
  std::uint64_t minutes = now > at ? (static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(at)) /
                                         static_cast<std::uint64_t>(kMinute)
                                   : 0;
  if (minutes == 0) return pick("刚才", "just now");
  return std::to_string(minutes) + pick(" 分钟前", " min ago");
}

std::string Wording::folderLabel(const std::u16string& path, const std::u16string& defaultFolder) const {
  // Trimming comes first because sameFolder and rootLabel expect trimmed paths, and lastComponent
  // should not meet a separator at the end. An empty path reads as the default folder.
  std::u16string trimmed = trimmedFolder(path);
  if (trimmed.empty() || sameFolder(trimmed, trimmedFolder(defaultFolder))) {
    return pick("下载", "Downloads");
  }
  // Roots are handled before lastComponent because they have no last part to show.
  if (auto root = rootLabel(trimmed)) return *root;
  return base::toUtf8(base::lastComponent(trimmed));
}

SendOutcomeText Wording::sendOutcomeText(const SendOutcome& outcome) const {
  const SendOutcomeWords* words = sendOutcomeWords(outcome.kind, outcome.text);
  // An outcome without words or without a title returns the default value, whose shown is false.
  if (words == nullptr || words->title.empty()) return SendOutcomeText{};
  // The row of a send of empty files names no size.
  const Fills fills = {{"device", outcome.device},
                       {"count", countText(outcome.files)},
                       {"files", std::to_string(outcome.files)},
                       {"size", outcome.bytes != 0 ? sizeText(outcome.bytes) : std::string()}};
  const FollowUpWords& next = followUpWords(words->followUp);
  const std::string reason = pick(words->reason, fills);
  const std::string enter = pick(next.enter);
  // Resend stands for any follow-up other than the two tested below.
  SendOutcomeText::FollowUp followUp = SendOutcomeText::FollowUp::resend;
  if (words->followUp == SendFollowUp::lookAgain) followUp = SendOutcomeText::FollowUp::search;
  if (words->followUp == SendFollowUp::gotIt) followUp = SendOutcomeText::FollowUp::dismiss;
  // Without a reason the subtitle is the Enter text alone, so no stray " · " leads it.
  return SendOutcomeText{pick(words->title, fills), reason.empty() ? enter : reason + " · " + enter, followUp,
                         pick(next.actionTitle), true};
}

std::string toastTitle(std::string_view word, std::string_view name) {
  return std::string(word) + " · " + shortened(base::trimSpace(name), 20);
}

}  // namespace localsend
