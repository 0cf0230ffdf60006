// The name rules of the received-file store: how a sender's file name becomes a
// relative path that stays inside the receive folder, and how names are cut and
// numbered. Pure functions on UTF-16 text, so every platform counts units alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace localsend {

// What a received file's relative path may hold at most.
inline constexpr std::size_t kMaxPathComponents = 32;
inline constexpr std::size_t kMaxComponentUnits = 200;
// File names on Linux hold at most 255 bytes; a component stays well below that so its
// partial file (".name.N.rdpart") and a numbered name (" (N)") still fit.
inline constexpr std::size_t kMaxComponentBytes = 220;
// The separator of the relative paths and full paths the store hands out.
inline constexpr char16_t kPathSeparator = u'/';

// A relative path (components joined with kPathSeparator) with no step up, no
// empty or "." component, at most 32 components of at most 200 UTF-16 units each;
// none for a name that cannot be made safe (absolute, a drive, "..", too deep).
// The sender's name is split at "/" and at backslash alike.
std::optional<std::u16string> safeRelativePath(std::string_view fileName);

// The ending of the hidden partial file a received file is written into.
inline constexpr std::u16string_view kPartialSuffix = u".rdpart";

// A name a partial file may have: hidden, at least 8 units, ending in ".rdpart"
// (ignoring ASCII case).
bool isPartialFileName(std::u16string_view name);

// A received file never gets a name that looks like a partial file: such a name has
// the dot of its ".rdpart" ending made "_" (".x.rdpart" is saved as ".x_rdpart").
// Every other name comes back as it is.
std::u16string unlikePartialFileName(std::u16string_view name);

// ASCII letters upper-cased, every other unit as it is: how the store ignores case.
char16_t asciiUpper(char16_t unit);

// A device name some file systems refuse as a file name (CON, NUL, COM1.txt, ...).
bool isReservedName(std::u16string_view component);

// At most limit UTF-16 units, keeping a short extension and never ending in a lone
// high surrogate.
std::u16string cutName(std::u16string_view name, std::size_t limit);

// name with " (n)" added: at the end of a folder name, before the extension of a
// file name that has one.
std::u16string numberedName(std::u16string_view name, unsigned n, bool folder);

}  // namespace localsend
