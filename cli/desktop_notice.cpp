#include "cli/desktop_notice.h"

#include "base/amount_text.h"
#include "base/shown_text.h"
#include "base/text.h"
#include "words/outcome_words.h"

namespace ferrolan_cli {
namespace {

using localsend::Phrase;

constexpr std::string_view kEllipsis = "…";

// The notifications' own sentences beside the shared outcome words: the shared ones
// offer a click, and these notifications have no actions.
constexpr Phrase kTextFrom = {"{sender} 发来的文字", "Text from {sender}"};
constexpr Phrase kFromSender = {"{word}，来自 {sender}", "{word} from {sender}"};
constexpr Phrase kSavedSize = {"共 {size}，存在「{folder}」", "{size}, saved in {folder}"};
constexpr Phrase kSavedIn = {"存在「{folder}」", "Saved in {folder}"};

std::string pick(const Phrase& phrase, bool chinese, const localsend::Fills& fills) {
  return localsend::filled(chinese ? phrase.zh : phrase.en, fills);
}

// One peer character as a notification shows it; none for what is left out.
std::optional<char32_t> noticeChar(char32_t c, bool oneLine) {
  if (c == '\n') return oneLine ? U' ' : c;
  if (c == '\t') return U' ';
  if (base::peerCharKind(c) == base::PeerChar::control) return std::nullopt;
  return base::shownChar(c);
}

// The characters a server that reads markup acts on: as an entity in the body, as a
// look-alike in the summary.
struct MarkupChar {
  char32_t c;
  std::string_view entity;
  char32_t lookAlike;
};
constexpr MarkupChar kMarkupChars[] = {{'&', "&amp;", U'\uFF06'}, {'<', "&lt;", U'\u2039'}, {'>', "&gt;", U'\u203A'}};

void put(std::string& out, char32_t c, bool entities) {
  for (const MarkupChar& markup : kMarkupChars) {
    if (markup.c != c) continue;
    if (entities) {
      out += markup.entity;
    } else {
      base::appendUtf8(out, markup.lookAlike);
    }
    return;
  }
  base::appendUtf8(out, c);
}

// The rule of noticeBody (entities, several lines) and noticeName (look-alikes, one
// line): the characters kept, cut to most code points and kNoticeTextLines lines.
std::string cleaned(std::string_view text, std::size_t most, bool entities) {
  std::string out;
  std::size_t kept = 0;
  std::size_t lines = 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = noticeChar(base::nextCodePoint(text, at), !entities);
    if (!c) continue;
    if (kept == most || (*c == '\n' && lines == kNoticeTextLines)) {
      out += kEllipsis;
      break;
    }
    lines += *c == '\n';
    ++kept;
    put(out, *c, entities);
  }
  return out;
}

}  // namespace

std::string noticeBody(std::string_view text, std::size_t most) { return cleaned(text, most, true); }

std::string noticeName(std::string_view name, std::size_t most) { return cleaned(base::trimSpace(name), most, false); }

std::string shownFolder(std::string_view folder, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  if (home.empty() || home == "/" || !folder.starts_with(home)) return std::string(folder);
  const std::string_view rest = folder.substr(home.size());
  if (!rest.empty() && rest.front() != '/') return std::string(folder);  // /home/al is not in /home/a
  return "~" + std::string(rest);
}

std::optional<DesktopNotice> textNotice(const localsend::TextMessage& message, bool chinese) {
  return DesktopNotice{pick(kTextFrom, chinese, {{"sender", noticeName(message.sender.alias)}}),
                       noticeBody(message.text)};
}

std::optional<DesktopNotice> outcomeNotice(const localsend::ReceiveOutcome& outcome, bool chinese,
                                           std::string_view home) {
  using Kind = localsend::ReceiveOutcome::Kind;
  const Kind kind = localsend::wordedKind(outcome);
  if (kind != Kind::done && kind != Kind::incomplete) return std::nullopt;
  const localsend::ReceiveOutcomeWords* words = localsend::receiveOutcomeWords(kind);
  if (words == nullptr) return std::nullopt;
  // The folder is this user's own, yet its name may hold any character, so it goes
  // through the body's rule too (without a cut).
  const std::string folder = noticeBody(shownFolder(base::toUtf8(outcome.folder), home), std::string::npos);
  const localsend::Fills fills = {
      {"count", base::fileCountText(outcome.files.size(), chinese)},
      {"size", base::sizeText(outcome.bytes)},
      {"folder", folder},
      {"saved", std::to_string(outcome.files.size())},
      {"missing", std::to_string(outcome.missing)},
      {"why", pick(localsend::missingReason(outcome.failure), chinese, {})},
  };
  const std::string summary =
      pick(kFromSender, chinese,
           {{"word", pick(words->toastWord, chinese, fills)}, {"sender", noticeName(outcome.sender.alias)}});
  if (kind == Kind::done) return DesktopNotice{summary, pick(kSavedSize, chinese, fills)};
  std::string body = pick(words->toastText, chinese, fills);
  if (!outcome.files.empty()) body += "\n" + pick(kSavedIn, chinese, fills);
  return DesktopNotice{summary, body};
}

}  // namespace ferrolan_cli
