// How amounts read wherever a person sees them: a count of files, a size, a speed and a
// share in percent. The plug-in's rows and notifications, ferrolan-cli's lines and the
// progress line all take them from here, so a size or a share reads the same in each.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// "1 file", "2 files"; in Chinese "3 个文件".
std::string fileCountText(std::uint64_t count, bool chinese);
// "1023 B", "1 KB", "1.0 MB", "100 MB", "1.00 GB" (binary units).
std::string sizeText(std::uint64_t bytes);
// " · 2 KB/s" for a rate of at least one byte a second, else empty.
std::string speedText(double bytesPerSecond);

// part * scale / whole rounded down, without overflowing near the 64-bit end; 0 when
// whole is 0 (nothing of nothing is no share).
std::uint64_t wholeShare(std::uint64_t part, std::uint64_t whole, std::uint64_t scale);
// The share in whole percent: wholeShare(part, whole, 100), so an empty transfer
// reads "0%" in a row and on the command line alike.
std::uint64_t wholePercent(std::uint64_t part, std::uint64_t whole);

}  // namespace base
