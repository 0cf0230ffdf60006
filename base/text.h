// Small text functions every part of the plug-in uses: the one UTF-8 decoder, UTF-8 <->
// UTF-16 (file names and the rules that count UTF-16 units) and code points, trimming,
// cutting to a byte budget, ASCII case folding and upper-case hexadecimal. All are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The code point at text[at] (at below text.size()); moves at past it. What is not
// well formed reads as U+FFFD, once per maximal ill-formed subsequence: a stray
// continuation byte, a lead byte that never leads (C0, C1, F5-FF), an overlong form,
// a surrogate, a code point past U+10FFFF, or a sequence cut short. Every reader of
// UTF-8 in the system decodes through here, so they all see the same characters.
char32_t nextCodePoint(std::string_view text, std::size_t& at);
// Every code point of the text, decoded as above.
std::u32string toCodePoints(std::string_view utf8);
// The code points as UTF-8; one that is no Unicode scalar value (a surrogate, past
// U+10FFFF) becomes U+FFFD.
std::string fromCodePoints(std::u32string_view codePoints);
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
// Whether text begins with prefix, ASCII letters in either case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);
std::string hexUpper(std::string_view bytes);
// The value of one hexadecimal digit of either case, or -1.
int hexDigitValue(char c);
// Every %XX escape as its byte; anything else, a "+" too, as it is.
std::string percentDecode(std::string_view text);
// 1 to mostDigits hexadecimal digits and nothing else (mostDigits at most 16).
bool parseHex(std::string_view text, std::size_t mostDigits, std::uint64_t* value);
// Appends one code point as UTF-8 in one to four bytes.
void appendUtf8(std::string& out, char32_t codePoint);
// Whether unit starts a UTF-16 surrogate pair.
inline bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace base
