// What a desktop notification of "ferrolan-cli receive" says when a text or a set of
// files came in: its summary and body in the user's language, built from the engine's
// records. Pure, so a table test can feed any record; desktop_notifier.h delivers them.
// Names and texts come from other devices, so everything a peer chose passes through
// the rule below before it reaches a notification server.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/receive/receiver_records.h"

namespace ferrolan_cli {

struct DesktopNotice {
  std::string summary;  // plain text, one line
  std::string body;     // notification markup: "&", "<" and ">" are written as entities
};

// Most code points of a sender's name in a summary, and of a text in a body.
constexpr std::size_t kNoticeNameMost = 40;
constexpr std::size_t kNoticeTextMost = 400;
// Most lines of a text in a body.
constexpr std::size_t kNoticeTextLines = 10;

// A peer's text for a notification body: well-formed UTF-8 without controls (a tab
// becomes a space, a carriage return goes; line feeds stay), direction controls and
// invisible format characters shown as "_", at most most code points and
// kNoticeTextLines lines (then "…"), and "&", "<", ">" as "&amp;", "&lt;", "&gt;".
// Many servers read the body as markup: a peer must not make links or hide words.
std::string noticeBody(std::string_view text, std::size_t most = kNoticeTextMost);

// A peer's name for a summary: one line under the same rule, trimmed, at most most
// code points. The summary is plain text to most servers, where an entity would show
// as written, yet some read it as markup too: "&", "<" and ">" become the look-alikes
// "＆", "‹" and "›", which neither kind of server acts on.
std::string noticeName(std::string_view name, std::size_t most = kNoticeNameMost);

// The folder as a person reads it: "~" for the home folder at its start.
std::string shownFolder(std::string_view folder, std::string_view home);

std::optional<DesktopNotice> textNotice(const localsend::TextMessage& message, bool chinese);
// A notice for a set of files taken in to its end (every file, or not all of them:
// done and incomplete); none for a request declined, refused, cancelled or stopped,
// which the terminal and the log tell.
std::optional<DesktopNotice> outcomeNotice(const localsend::ReceiveOutcome& outcome, bool chinese,
                                           std::string_view home);

}  // namespace ferrolan_cli
