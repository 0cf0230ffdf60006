// The one rule for text that came from another device and is put before a person:
// the plug-in's rows and notifications, ferrolan-cli's lines, table and JSON on a
// terminal, ferrolan-term's screen, the clipboard and received file names all ask here.
// A peer's text must never act on the screen (escape sequences), turn the text around
// it (direction controls), or hide characters that make one name pass for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

enum class PeerChar : std::int32_t {
  plain = 0,
  // C0 controls, DEL and C1 controls (U+0000-U+001F, U+007F-U+009F): a terminal
  // acts on them (ESC and U+009B start escape sequences).
  control = 1,
  // Direction controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and
  // invisible format characters (U+200B-U+200F, U+2028, U+2029, U+2060-U+2064,
  // U+FEFF): they reorder the text or take no room, so a name could pose as another.
  mark = 2,
};

PeerChar peerCharKind(char32_t c);

// What a person sees in place of c: a space for a control, "_" for a mark (visible,
// so "Legit\u200Bpeer" reads "Legit_peer", never "Legitpeer"), else c itself.
char32_t shownChar(char32_t c);

// The text as one line under the rule above, as well-formed UTF-8 (line breaks and
// tabs become spaces too).
std::string shownText(std::string_view text);

// shownText, and beyond n UTF-16 units cut (never between the halves of a surrogate
// pair) and ended in "…": a peer's name or text on one line of a row or a terminal.
std::string shortened(std::string_view text, std::size_t n);

// The text's lines under the same rule, joined again by line feeds (a carriage
// return before a line feed is dropped): for previews that show a text whole.
std::string shownLinesText(std::string_view text);

// A text to put on the clipboard: well-formed UTF-8 without the controls, save tab,
// line feed and carriage return, which a pasted text may hold; marks stay, they are
// part of the writing (right-to-left text, emoji sequences) and act on no terminal.
// leftOut (when given) tells whether anything was taken out.
std::string copiedText(std::string_view text, bool* leftOut);

}  // namespace base
