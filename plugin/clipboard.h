// The clipboard as the send view sees it: the files the user copied in a file manager,
// or else the text copied anywhere. The view asks for the sequence number on every
// query (cheap) and reads the clipboard only on a worker when that number has moved.
// On Linux:
// - The clipboard is the X11 CLIPBOARD selection; the sequence number counts the
//   selection's owner changes that the XFixes extension reports.
// - Files come from text/uri-list or x-special/gnome-copied-files (file URIs on this
//   host only); text from UTF8_STRING, else STRING (Latin-1).
// - No display (DISPLAY unset, or no X server answers): sequence 0 and no result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localsend {

// One reading of the clipboard.
struct Clip {
  std::uint32_t sequence = 0;         // the clipboard sequence number it was read for
  bool valid = false;                 // the clipboard could be opened and was read
  std::vector<std::u16string> files;  // at most kMostClipFiles paths, empty entries left out
  std::string text;                   // UTF-8; read only when there are no files
  friend bool operator==(const Clip&, const Clip&) = default;
};

inline constexpr std::size_t kMostClipFiles = 1000;
// A text longer than this many UTF-8 bytes is cut to kCutClipTextUnits UTF-16 units
// (never inside a surrogate pair), so a huge clipboard cannot stall anything.
inline constexpr std::size_t kLongClipTextBytes = 1048576;
inline constexpr std::size_t kCutClipTextUnits = 524288;

// A number that changes whenever the clipboard's owner changes (someone copied
// something, even the same content again). Never blocks on anything but one round trip
// to the X server; thread-safe. 0 when there is no display.
std::uint32_t clipboardSequence();

// Reads the clipboard for that sequence number (stored in the result as it is given).
// Nothing when it cannot be read: no display, or the owner does not answer within 50 ms
// (the "held open by another program" case). An empty clipboard, or one that offers
// none of the formats above, is a valid reading with no files and no text. Thread-safe;
// reads from several threads take turns.
std::optional<Clip> readClipboard(std::uint32_t sequence);

}  // namespace localsend
