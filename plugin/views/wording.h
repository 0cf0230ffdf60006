// The small wording functions every row and notification is assembled from: the
// language choice, counts, sizes, speeds, ages, names cleaned for display, folder
// labels, notification titles and the wording of a send's result. All are pure
// functions of their arguments and of the launcher's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/amount_text.h"
#include "base/shown_text.h"
#include "engine/core/clock.h"
#include "engine/send/send_outcome.h"
#include "words/outcome_words.h"

namespace localsend {

// What the last send row shows, and what Enter on it does.
struct SendOutcomeText {
  enum class FollowUp : std::int32_t { resend = 0, search = 1, dismiss = 2 };
  std::string title;
  std::string subtitle;
  FollowUp followUp = FollowUp::resend;
  std::string actionTitle;
  bool shown = false;  // false: the send leaves no row behind
};

// The texts that depend on the language. The launcher's locale decides it: English
// only for exactly "en", so "en-US" and an unset locale read Chinese.
class Wording {
 public:
  explicit Wording(std::string locale);

  bool isChinese() const;
  std::string pick(std::string_view zh, std::string_view en) const;
  // A sentence of the outcome tables in this language, with its fills put in.
  std::string pick(const Phrase& phrase, const Fills& fills = {}) const;

  // "1 file", "2 files", "3 个文件".
  std::string countText(std::uint64_t n) const;
  // Whole minutes from at to now ("90 min ago"; there is no hour form), else "just now".
  std::string timeAgo(SteadyNanos at, SteadyNanos now) const;
  // The last part of a folder's path, in UTF-8; the default receive folder reads
  // "Downloads" and a root its own name ("/", "D:"). Back slashes split too, so a
  // path a peer named never shows more than its last part.
  std::string folderLabel(const std::u16string& path, const std::u16string& defaultFolder) const;
  // The last send row's texts; shown is false for sends that leave no row.
  SendOutcomeText sendOutcomeText(const SendOutcome& outcome) const;

 private:
  bool chinese_;
};

// Sizes, speeds and names from another device read as on the command line: the one
// wording of each lives in the base (base/amount_text.h, base/shown_text.h).
using base::shortened;
using base::sizeText;
using base::speedText;
// "word · name", the name trimmed and shortened to 20 units.
std::string toastTitle(std::string_view word, std::string_view name);

}  // namespace localsend
