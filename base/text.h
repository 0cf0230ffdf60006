// Small text functions every part of the plug-in uses: UTF-8 <-> UTF-16 (file names
// and the rules that count UTF-16 units), trimming, cutting to a byte budget, ASCII
// case folding and upper-case hexadecimal. All are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Ill-formed input becomes U+FFFD (one per maximal ill-formed subsequence); never fails.
std::u16string toWide(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view wide);
// Well-formed UTF-8; well-formed input comes back unchanged.
std::string cleanUtf8(std::string_view bytes);
// Without leading and trailing space, tab, line feed and carriage return.
std::string trimSpace(std::string_view text);
// At most maxBytes bytes, never ending inside a character.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);
std::string asciiLower(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
std::string hexUpper(std::string_view bytes);
// The value of one hexadecimal digit of either case, or -1.
int hexDigitValue(char c);
// 1 to mostDigits hexadecimal digits and nothing else (mostDigits at most 16).
bool parseHex(std::string_view text, std::size_t mostDigits, std::uint64_t* value);
// Appends one code point as UTF-8 in one to four bytes.
void appendUtf8(std::string& out, char32_t codePoint);
// part * 100 / whole rounded down, without overflowing near the 64-bit end; 0 when whole is 0.
// Whether unit starts a UTF-16 surrogate pair.
inline bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
std::uint64_t wholePercent(std::uint64_t part, std::uint64_t whole);

}  // namespace base
