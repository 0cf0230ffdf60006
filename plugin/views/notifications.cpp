/*
 * Turns an engine event into a Toast: words for the title and text, and a list of effects for the
 * click. The functions for an incoming request or text always give one. Those for outcomes look
 * their wording up first, and give none when there is no entry or its title word is empty;
 * otherwise they fill the words from a Fills list. The click brings up the plug-in's view, opens a
 * folder, or stays empty.
 */
#include "plugin/views/notifications.h"

#include <utility>

#include "plugin/views/system_forms.h"
#include "sdk/plugin.h"
#include "base/text.h"

namespace localsend {
namespace {

using base::Json;

// Brings the plug-in's own view up in the launcher.
std::vector<Json> openView(const std::string& keyword) { return {rendalo::setQueryEffect(keyword + " ")}; }

std::vector<Json> openFolder(const std::u16string& folder) { return {rendalo::openPathEffect(base::toUtf8(folder))}; }

// A failed send whose notification brings up the view, where the device can be looked
// for and the send tried again.
bool opensViewAfterSend(SendOutcome::Kind kind) {
  return kind == SendOutcome::Kind::unreachable || kind == SendOutcome::Kind::wrongDevice ||
         kind == SendOutcome::Kind::interrupted;
}

}  // namespace

std::optional<Toast> incomingRequestToast(const Wording& wording, const IncomingRequest& request,
                                          const std::string& keyword) {
  const std::string count = wording.countText(request.files.size());
  const std::string size = sizeText(request.totalSize);
  return Toast{toastTitle(wording.pick("想发给你 " + count, "Wants to send " + count), request.sender.alias),
               wording.pick("共 " + size + " · 点这里查看，2 分钟内不答就拒绝",
                            size + " · Click to see; declined after 2 minutes without an answer"),
               openView(keyword)};
}

std::optional<Toast> textMessageToast(const Wording& wording, const TextMessage& message, const std::string& keyword) {
  // Counts UTF-16 units, not bytes: a Chinese character of three UTF-8 bytes usually counts 1, an
  // emoji outside the basic plane counts 2.
  const std::string n = std::to_string(base::toWide(message.text).size());
  // Trimmed for the sentence only; the click passes the keyword as given, and openView adds a
  // space after it.
  const std::string shownKeyword = base::trimSpace(keyword);
  return Toast{toastTitle(wording.pick("发来一段文字", "Sent you text"), message.sender.alias),
               wording.pick(n + " 个字 · 点这里在「" + shownKeyword + "」里查看，Enter 复制",
                            n + " characters · Click to see it in " + shownKeyword + "; Enter copies"),
               openView(keyword)};
}

std::optional<Toast> receiveOutcomeToast(const Wording& wording, const ReceiveOutcome& outcome,
                                         const std::string& keyword, const std::u16string& defaultFolder) {
  using Kind = ReceiveOutcome::Kind;
  // The words and the click below both follow this kind rather than outcome.kind, so they describe
  // the same result.
  const Kind kind = wordedKind(outcome);
  const ReceiveOutcomeWords* words = receiveOutcomeWords(kind);
  if (words == nullptr || words->toastWord.empty()) return std::nullopt;
  const bool openable = openableFolder(outcome.folder);
  // One list serves every kind of outcome, so it may hold values that the chosen words do not use.
  const Fills fills = {
      {"count", wording.countText(outcome.files.size())},
      {"size", sizeText(outcome.bytes)},
      {"label", wording.folderLabel(outcome.folder, defaultFolder)},
      {"click", wording.pick(clickWords(openable ? ReceiveClick::openFolder : ReceiveClick::see))},
      {"saved", std::to_string(outcome.files.size())},
      {"missing", std::to_string(outcome.missing)},
      {"why", wording.pick(missingReason(outcome.failure))},
  };
  Toast toast{toastTitle(wording.pick(words->toastWord, fills), outcome.sender.alias),
              wording.pick(words->toastText, fills),
              {}};
  // A click opens the folder of the saved files where it can, else the view.
  if (kind == Kind::done) toast.click = openable ? openFolder(outcome.folder) : openView(keyword);
  // With no file saved the folder has nothing new to show, so the view comes up even if the folder
  // could be opened: 0 saved and 3 missing leads to the view, 2 saved and 1 missing to the folder
  // when it is openable.
  if (kind == Kind::incomplete) {
    toast.click = !outcome.files.empty() && openable ? openFolder(outcome.folder) : openView(keyword);
  }
  // A kind matched by none of these three tests keeps the empty click list.
  if (kind == Kind::noFolder) toast.click = openView(keyword);
  return toast;
}

std::optional<Toast> sendOutcomeToast(const Wording& wording, const SendOutcome& outcome, const std::string& keyword) {
  const SendOutcomeWords* words = sendOutcomeWords(outcome.kind, outcome.text);
  if (words == nullptr || words->toastWord.empty()) return std::nullopt;
  const Fills fills = {{"device", outcome.device},
                       {"count", wording.countText(outcome.files)},
                       {"files", std::to_string(outcome.files)},
                       {"size", sizeText(outcome.bytes)}};
  const std::string word = wording.pick(words->toastWord, fills);
  // Nobody to name when the send never found anything to offer.
  Toast toast{outcome.kind == SendOutcome::Kind::nothingToSend ? word : toastTitle(word, outcome.device),
              wording.pick(words->toastText, fills),
              {}};
  // Every other kind keeps the empty click list it was made with.
  if (opensViewAfterSend(outcome.kind)) toast.click = openView(keyword);
  return toast;
}

}  // namespace localsend
