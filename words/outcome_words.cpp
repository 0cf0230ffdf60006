/*
 * Holds the wording of send and receive outcomes as constant tables and turns a chosen row into
 * text. A caller looks a row up by outcome kind and gets a pointer into a table, or null, then
 * passes the row's patterns with its own fills to filled(). sendOutcomeLine() does this in two
 * rounds: the row's English sentences are filled first, and the results then become fills of the
 * row's line. Small arrays beside the tables supply the words for follow-ups, missing files and
 * clicks, picked by number with a fallback entry for unknown values.
 */
#include "words/outcome_words.h"

#include <cstddef>

namespace localsend {
namespace {

using SendKind = SendOutcome::Kind;
using ReceiveKind = ReceiveOutcome::Kind;

}  // namespace

// The send table: one row per kind (two for tooSoon, which a text send and a files send
// word apart). Kinds without a row title leave no last send row; kinds without a toast
// word show no notification.
const std::vector<SendOutcomeWords>& sendOutcomeTable() {
  // Built once, on the first call, and constant afterwards. The values in a row follow the field
  // order of SendOutcomeWords: title, reason, follow-up, notification title, notification text,
  // line. The phrases are views, not copies, so they must point at string literals; a view of a
  // temporary string would dangle. An empty {} gives a phrase whose two languages are both empty.
  static const std::vector<SendOutcomeWords> table = {
      {SendKind::sent,
       SendOf::any,
       {"{device} 收下了 {count}", "{device} took {count}"},
       {"{size}", "{size}"},
       SendFollowUp::sendOnceMore,
       {"对方收下了 {count}", "Took {count}"},
       {"共 {size}", "{size}"},
       "Sent {count} ({sent}) to {device}"},
      {SendKind::textDelivered,
       SendOf::any,
       {"{device} 收到了文字", "{device} got the text"},
       {},
       SendFollowUp::sendOnceMore,
       {"对方收到了文字", "Got the text"},
       {"已经发过去了", "It was sent"},
       "{title}"},
      {SendKind::declined,
       SendOf::any,
       {"{device} 没有接收", "{device} declined"},
       {"对方点了拒绝", "They said no"},
       SendFollowUp::sendAgain,
       {"对方没有接收", "Declined"},
       {"对方点了拒绝", "They said no"},
       "{title}: {reason}"},
      {SendKind::busy,
       SendOf::any,
       {"{device} 正忙", "{device} is busy"},
       {"对方正在收别的文件", "It is receiving something else"},
       SendFollowUp::sendAgain,
       {"对方正忙", "Busy"},
       {"对方正在收别的文件，等一会儿再发", "It is receiving something else; try again in a moment"},
       "{title}: {reason}"},
      {SendKind::noAnswer,
       SendOf::any,
       {"{device} 没有回应", "No answer from {device}"},
       {"3 分钟没人点接收", "Nobody accepted in 3 minutes"},
       SendFollowUp::sendAgain,
       {"对方没有回应", "No answer"},
       {"3 分钟没人点接收，已经不发了", "Nobody accepted in 3 minutes, so it was not sent"},
       // The command line knows how long it really waited; the other side may have given up sooner.
       "{title}: nobody answered in {waited}"},
      {SendKind::pinNotGiven,
       SendOf::any,
       {"没有发给 {device}：对方要密码", "Not sent to {device}: it wants a PIN"},
       {"没有输入密码", "No PIN was typed"},
       SendFollowUp::sendAgain,
       {"没有发出", "Not sent"},
       {"对方要接收密码，没有输入", "It wanted a PIN and none was typed"},
       "{title}, {pinHint}"},
      {SendKind::tooManyPins,
       SendOf::any,
       {"{device} 说密码错了太多次", "{device} says too many PINs were wrong"},
       {"等一会儿", "Wait a while"},
       SendFollowUp::sendAgain,
       {"密码错了太多次", "Too many wrong PINs"},
       {"对方暂时不让这台电脑再试，等一会儿再发", "It will not let this PC try again for a while"},
       "{title}; {reason}"},
      {SendKind::unreachable,
       SendOf::any,
       {"连不上 {device}", "Could not reach {device}"},
       {"对方还开着 LocalSend 吗？", "Is LocalSend still open there?"},
       SendFollowUp::sendAgain,
       {"连不上", "Could not reach"},
       {"对方还开着 LocalSend 吗？要和这台电脑连着同一个网络", "Is LocalSend still open there, on the same network?"},
       "{title}: {text}"},
      {SendKind::wrongDevice,
       SendOf::any,
       {"没有发给 {device}：那个地址上现在是别的设备", "Not sent to {device}: another device is there now"},
       {"为了安全没有发", "Nothing was sent, to be safe"},
       SendFollowUp::lookAgain,
       {"没有发出", "Not sent"},
       {"那个地址上现在是别的设备，为了安全没有发。再找一次设备试试",
        "Another device is at that address now, so nothing was sent, to be safe. Look for devices again"},
       "{title}; {reason}"},
      {SendKind::interrupted,
       SendOf::any,
       {"没发完：发了 {files} 个就断了", "Not all sent: {files} went, then it stopped"},
       {"对方取消了，或者网络断了", "Cancelled there, or the network dropped"},
       SendFollowUp::sendAgain,
       {"没发完", "Not all sent"},
       {"发了 {files} 个就断了（对方取消了，或者网络断了）",
        "{files} went, then it stopped (cancelled there, or the network dropped)"},
       "not all sent to {device}: {howFar}, then it stopped ({reason})"},
      // Cancelled here: the person who cancelled needs no row and no notification.
      {SendKind::cancelled, SendOf::any, {}, {}, SendFollowUp::sendAgain, {}, {}, "cancelled: {howFar}"},
      // Nobody to name: the send never found anything to offer.
      {SendKind::nothingToSend,
       SendOf::any,
       {},
       {},
       SendFollowUp::sendAgain,
       {"没有可发的文件", "Nothing to send"},
       {"选的文件夹是空的，或者文件已经不在了；一次最多 10,000 个文件",
        "The folders are empty or the files are gone; at most 10,000 files at a time"},
       "{word}"},
      {SendKind::tooSoon,
       SendOf::text,
       {"{device} 刚收到过文字，等几秒再发", "{device} just got a text; wait a few seconds"},
       {"过几秒", "In a few seconds"},
       SendFollowUp::sendAgain,
       {"对方刚收到过文字", "Just got a text"},
       {"等几秒再发", "Send again in a few seconds"},
       "{title}"},
      {SendKind::tooSoon,
       SendOf::files,
       {"{device} 刚拒绝过，等一会儿再发", "{device} just said no; wait a moment"},
       {"过一会儿", "In a moment"},
       SendFollowUp::sendAgain,
       {"对方刚拒绝过", "Just said no"},
       {"等一会儿再发", "Send again in a moment"},
       "{title}"},
      {SendKind::noRoom,
       SendOf::any,
       {"{device} 存不下", "No room on {device}"},
       {"对方空间不够，或者保存位置不可用", "Not enough space there, or where it saves cannot be reached"},
       SendFollowUp::sendAgain,
       {"对方存不下", "No room there"},
       {"对方的空间不够，或者保存位置不可用", "Not enough space there, or where it saves cannot be reached"},
       "{title}: {reason}"},
      {SendKind::tooManyFiles,
       SendOf::any,
       {"{device} 一次收不了这么多文件", "{device} takes fewer files at once"},
       {"分几次发，每次少选一些", "Send them in a few goes, fewer each time"},
       SendFollowUp::gotIt,
       {"对方一次收不了这么多文件", "Too many files at once"},
       {"分几次发", "Send them in a few goes"},
       "{title}; {text}"},
  };
  // The table is static, so this reference, and the row pointers that sendOutcomeWords() takes
  // from it, stay valid after the call.
  return table;
}

// One row per receive kind. The rows for declinedHere and stoppedHere leave both notification
// phrases empty and carry only the command line's sentence. {why} and {click} are ordinary fills
// here: the caller has to pass the text of missingReason() and clickWords() under those names,
// otherwise the braces are shown as written.
const std::vector<ReceiveOutcomeWords>& receiveOutcomeTable() {
  static const std::vector<ReceiveOutcomeWords> table = {
      {ReceiveKind::done,
       {"收到了 {count}", "Received {count}"},
       {"共 {size}，存在「{label}」· {click}", "{size}, saved in {label} · {click}"},
       "Saved {count} ({size}) from {sender} in {folder}"},
      // Declined here: the person who declined needs no notification.
      {ReceiveKind::declinedHere, {}, {}, "Declined {sender}'s request; nothing was saved"},
      {ReceiveKind::unanswered,
       {"没有接收文件", "Files declined"},
       {"2 分钟没有回答，已经拒绝了。要收的话，请对方再发一次", "No answer in 2 minutes. Ask them to send again"},
       "Nobody answered {sender} in time; the request was declined"},
      {ReceiveKind::cancelledThere,
       {"对方取消了发送", "Cancelled by the sender"},
       {"没收完的文件已删除", "Partial files were deleted"},
       "{sender} cancelled: {savedOf}{where}"},
      {ReceiveKind::stoppedHere, {}, {}, "Stopped here: {savedOf} from {sender}{where}"},
      {ReceiveKind::incomplete,
       {"没收完文件", "Not all files arrived"},
       {"收到 {saved} 个，{missing} 个没收完（{why}）。没收完的已删除",
        "{saved} arrived, {missing} did not ({why}). The partial ones were deleted"},
       "Not all arrived from {sender}: {savedOf}{where} ({why})"},
      {ReceiveKind::noSpace,
       {"空间不够，没有接收", "Not enough space"},
       {"要 {size}，「{label}」所在的盘要留出这么多，再加 1 GB",
        "They need {size} on the drive of {label}, plus 1 GB to spare"},
       "Refused {sender}'s {size}: not enough free space in {folder} (with what --reserve keeps free)"},
      {ReceiveKind::noFolder,
       {"保存位置不可用，没有接收", "Save location unavailable"},
       {"「{label}」现在打不开（盘拔了，或者网络断了）· 点这里查看",
        "{label} cannot be reached now (a disk pulled out, a share gone) · Click to see"},
       "Refused {sender}'s files: {folder} cannot take files"},
  };
  return table;
}

namespace {

// Indexed by the numeric value of SendFollowUp, so the order must match the enum: sendAgain 0,
// sendOnceMore 1, lookAgain 2, gotIt 3. Entry 0 also serves values outside the enum.
const FollowUpWords kFollowUps[] = {
    {{"Enter 重发", "Enter sends it again"}, {"重发", "Send again"}},
    {{"Enter 再发一次", "Enter sends it once more"}, {"再发一次", "Send once more"}},
    {{"Enter 再找一次", "Enter looks again"}, {"再找一次", "Look again"}},
    {{"Enter 知道了", "Enter: OK"}, {"知道了", "OK"}},
};

// By failure class: 0 (and any class not known) the sender or the network, 1 a checksum
// that did not agree, 2 a fault on this side.
const Phrase kMissingReasons[] = {
    {"对方取消了，或者网络断了", "cancelled, or the network dropped"},
    {"收到的内容和对方发的对不上", "what came is not what was sent"},
    {"存不下：盘满了，或者文件写不进去", "could not be saved: the disk is full, or the files could not be written"},
};

// The noFolder row of the receive table spells out the second phrase itself instead of using
// {click}, so a change of wording here does not reach it.
const Phrase kClicks[] = {
    {"点这里打开文件夹", "Click to open the folder"},
    {"点这里查看", "Click to see"},
};

// A sentence of the table put in the middle of another: its first letter in lower case,
// unless it begins with a fill, which stays as the caller gave it.
std::string inMidSentence(std::string_view pattern, const Fills& fills) {
  // Lowering comes before filling so that only the table's own letter changes. "No answer from
  // {device}" becomes "no answer from Anna", while "{device} declined" starts with a brace and
  // gives "Anna declined" with its capital kept. A table sentence that began with a name or an
  // abbreviation would lose its capital too.
  std::string lowered(pattern);
  if (!lowered.empty() && lowered[0] >= 'A' && lowered[0] <= 'Z') {
    lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
  }
  return filled(lowered, fills);
}

}  // namespace

// Walks the pattern from left to right, copying the plain text before each brace pair and then the
// value for the name inside it. With count set to "3 files", "Took {count}" gives "Took " and then
// "3 files".
std::string filled(std::string_view pattern, const Fills& fills) {
  std::string result;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    // The first closing brace after the opening one ends the name, so braces do not nest: "{a{b}"
    // is looked up as the name "a{b". When there is no opening brace, npos is carried over, and
    // the one test below covers both cases.
    const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) break;
    result.append(pattern.substr(at, open - at));
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    const Fill* found = nullptr;
    // The loop runs on after a match so that the last fill of a name wins. sendOutcomeLine()
    // relies on this to let the caller's fills replace its own.
    for (const Fill& fill : fills) {
      if (fill.name == name) found = &fill;
    }
    if (found != nullptr) {
      result += found->value;
    } else {
      // An unknown name is copied with its braces, so a missing fill shows up in the text instead
      // of leaving a gap.
      result.append(pattern.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  // Adds what follows the last complete pair, including an opening brace that is never closed.
  if (at < pattern.size()) result.append(pattern.substr(at));
  return result;
}

const FollowUpWords& followUpWords(SendFollowUp followUp) {
  // A negative value turns into a very large index here, so the single upper bound check below
  // catches it as well.
  const auto index = static_cast<std::size_t>(followUp);
  return index < std::size(kFollowUps) ? kFollowUps[index] : kFollowUps[0];
}

// The first fitting row wins. Only tooSoon has separate rows for text and files; a row marked any,
// placed before a specific row of the same kind, would hide it.
const SendOutcomeWords* sendOutcomeWords(SendOutcome::Kind kind, bool textSend) {
  const SendOf of = textSend ? SendOf::text : SendOf::files;
  for (const SendOutcomeWords& row : sendOutcomeTable()) {
    if (row.kind == kind && (row.of == SendOf::any || row.of == of)) return &row;
  }
  return nullptr;
}

// For a declined send to Anna, the title becomes "Anna declined" and the reason "they said no", so
// the line "{title}: {reason}" reads "Anna declined: they said no". The fills must also cover the
// names used inside the row's sentences, such as {device}, not just those in the line itself.
std::string sendOutcomeLine(const SendOutcomeWords& words, const Fills& fills) {
  // The caller's fills come last, so one of them named like a sentence of the row
  // takes that sentence's place (the last fill of a name wins).
  Fills all = {{"title", inMidSentence(words.title.en, fills)},
               {"reason", inMidSentence(words.reason.en, fills)},
               {"word", inMidSentence(words.toastWord.en, fills)},
               {"text", inMidSentence(words.toastText.en, fills)}};
  all.insert(all.end(), fills.begin(), fills.end());
  // The sentences go in as finished values and are not searched again, so a device name that
  // contains "{reason}" is printed as it is.
  return filled(words.line, all);
}

// Looks up exactly the kind it is given. It does not see the count of missing files, so a done
// outcome has to go through wordedKind() first to get the incomplete row.
const ReceiveOutcomeWords* receiveOutcomeWords(ReceiveOutcome::Kind kind) {
  for (const ReceiveOutcomeWords& row : receiveOutcomeTable()) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// Only done is changed: done with 2 files missing becomes incomplete, while cancelledThere with 2
// missing keeps its own row.
ReceiveOutcome::Kind wordedKind(const ReceiveOutcome& outcome) {
  return outcome.kind == ReceiveKind::done && outcome.missing > 0 ? ReceiveKind::incomplete : outcome.kind;
}

// Only 1 and 2 are used as an index. Every other number, negative ones included, gets entry 0, so
// the array is never read out of bounds.
const Phrase& missingReason(std::int32_t failure) {
  return failure == 1 || failure == 2 ? kMissingReasons[failure] : kMissingReasons[0];
}

// Any value other than openFolder gets the "Click to see" words.
const Phrase& clickWords(ReceiveClick click) { return click == ReceiveClick::openFolder ? kClicks[0] : kClicks[1]; }

}  // namespace localsend
