// File times as LocalSend peers exchange them in a declared file's "metadata":
// "modified" and "accessed" as ISO 8601 text ("2024-01-31T12:34:56.000Z"). The sending
// side writes them from the file it sends; the receiver reads them (a time it cannot
// read is ignored, never a refusal) and gives a saved file the times that are sane.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace localsend {

// A moment as seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000
  bool operator==(const FileTime&) const = default;
};

struct FileMetadata {
  std::optional<FileTime> modified;
  std::optional<FileTime> accessed;
  bool operator==(const FileMetadata&) const = default;
};

// The longest time text read; anything longer is not a time.
inline constexpr std::size_t kMaxTimeText = 64;

// "YYYY-MM-DDThh:mm:ss", optionally ".", 1 to 9 digits of a second, then "Z" or an
// offset "+hh:mm" / "-hh:mm" (also without the colon). "T" may be "t" or a space.
// None for anything else: another form, a date or time out of range, no zone.
std::optional<FileTime> parseIsoTime(std::string_view text);

// "YYYY-MM-DDThh:mm:ss.mmmZ" in UTC, milliseconds cut (not rounded); empty for a
// time before 1970 or after the year 9999.
std::string isoTimeText(const FileTime& time);

// A time a saved file may be given: not before 1970 and at most a day after now.
bool saneFileTime(const FileTime& time, const FileTime& now);

// This computer's clock.
FileTime wallClockNow();

}  // namespace localsend
