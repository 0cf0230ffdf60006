// Bounding what a peer sends before it is parsed or kept: the structural-token
// count of a JSON text, and the cleaning of peer-given strings. Every LocalSend
// body and every string taken from one goes through these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace localsend {

// Token limits: device descriptions (register, announcements, answers) and
// prepare-upload bodies.
inline constexpr std::size_t kDeviceInfoTokenLimit = 1000;
inline constexpr std::size_t kPrepareUploadTokenLimit = 120100;

// Counts ',', '[' and '{' outside strings; true while the count stays below limit.
// Lets the receiver tell an oversized body (413) from a malformed one (400).
bool withinTokenLimit(std::string_view text, std::size_t limit);

// The JSON value of text, or none when the token count reaches limit (the text is
// then not parsed at all) or the text is not JSON.
std::optional<base::Json> parseBoundedJson(std::string_view text, std::size_t limit);

// Valid UTF-8 of at most limit bytes, never ending inside a character. Only the
// first limit + 4 bytes are looked at, so a long string costs no more than its limit.
std::string cleanText(std::string_view text, std::size_t limit);

// As cleanText, under the rule a peer's text is shown by (base::shownText):
// control characters (C0, DEL, C1) become spaces, direction controls and invisible
// format characters "_", so a peer's name cannot act on a terminal, reorder the text
// around it, or hide characters that make it pass for another name.
std::string cleanLabel(std::string_view text, std::size_t limit);

}  // namespace localsend
