/*
 * Converts ISO 8601 time texts to seconds and nanoseconds since 1970 in UTC, and back, with its
 * own calendar arithmetic. Reading walks the text once from left to right, checks each field's
 * range, and then joins day number, time of day and zone offset. Writing goes the other way, in
 * UTC with milliseconds. Both calendar functions count years from March, so that the leap day
 * falls at the end of a year.
 */
#include "engine/core/file_time.h"

#include <chrono>
#include <cstdio>

namespace localsend {
namespace {

constexpr std::int64_t kDay = 86400;
// 10000-01-01T00:00:00Z: the first moment a four-digit year cannot write.
constexpr std::int64_t kYear10000 = 253402300800;

bool leapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // January and February belong to the year before, so 1970-01-01 is counted in 1969.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years. Subtracting 399 first makes the division round down for negative years:
  // -1 gives era -1 and year 399 of it, where plain division would give era 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // From March on, each run of five months has 153 days, which this formula spreads correctly:
  // April is month 1, and (153 + 2) / 5 = 31 days come before it.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For 2000-03-01:
  // 5 * 146097 + 0 - 719468 = 11017.
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// The inverse of daysFromCivil; both must keep the same March-based year and the same constants.
CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. On an era's last day, 146096, this is (146096
  // - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Day 30 gives 152 / 153 = 0, still March; day 31 gives 157 / 153 = 1, April.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Reads the text from left to right; every step fails without moving on a mismatch.
class TimeText {
 public:
  explicit TimeText(std::string_view text) : text_(text) {}
  bool atEnd() const { return at_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // Exactly count decimal digits.
  bool number(int count, int* value) {
    // The position never passes the end, so this unsigned subtraction cannot wrap.
    if (text_.size() - at_ < static_cast<std::size_t>(count)) return false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[at_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      result = result * 10 + (c - '0');
    }
    at_ += static_cast<std::size_t>(count);
    *value = result;
    return true;
  }
  // 1 to 9 digits of a second, as nanoseconds.
  bool fraction(std::uint32_t* nanoseconds) {
    std::uint32_t result = 0;
    int digits = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      // Nine digits are the finest a nanosecond count can hold, and they still fit in 32 bits.
      if (++digits > 9) return false;
      result = result * 10 + static_cast<std::uint32_t>(text_[at_++] - '0');
    }
    if (digits == 0) return false;
    // Missing digits count as zeros: ".25" is read as 25 and becomes 250000000.
    for (int i = digits; i < 9; ++i) result *= 10;
    *nanoseconds = result;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The zone at the end: "Z" (0), or "+hh:mm" / "-hh:mm" / "+hhmm" as seconds east of UTC.
bool zoneOffset(TimeText& text, std::int64_t* offset) {
  if (text.take('Z') || text.take('z')) {
    *offset = 0;
    return true;
  }
  int sign = text.take('+') ? 1 : text.take('-') ? -1 : 0;
  int hours = 0;
  int minutes = 0;
  if (sign == 0 || !text.number(2, &hours)) return false;
  // The colon is optional, so the result is ignored: "+02:30" and "+0230" both give 9000 seconds.
  text.take(':');
  if (!text.number(2, &minutes) || hours > 23 || minutes > 59) return false;
  *offset = sign * (hours * 3600 + minutes * 60);
  return true;
}

}  // namespace

std::optional<FileTime> parseIsoTime(std::string_view text) {
  if (text.size() > kMaxTimeText) return std::nullopt;
  TimeText reading(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool date = reading.number(4, &year) && reading.take('-') && reading.number(2, &month) && reading.take('-') &&
              reading.number(2, &day);
  // The month is checked first because daysInMonth uses it as an array index.
  if (!date || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  if (!(reading.take('T') || reading.take('t') || reading.take(' '))) return std::nullopt;
  bool clock = reading.number(2, &hour) && reading.take(':') && reading.number(2, &minute) && reading.take(':') &&
               reading.number(2, &second);
  if (!clock || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  FileTime time;
  // The fraction may be left out, but a point without digits after it is an error.
  if (reading.take('.') && !reading.fraction(&time.nanoseconds)) return std::nullopt;
  std::int64_t offset = 0;
  if (!zoneOffset(reading, &offset) || !reading.atEnd()) return std::nullopt;
  // Local time runs ahead of UTC east of it, so the offset is subtracted:
  // 1970-01-01T02:00:00+02:00 gives 7200 - 7200 = 0.
  time.seconds = daysFromCivil(year, month, day) * kDay + hour * 3600 + minute * 60 + second - offset;
  return time;
}

std::string isoTimeText(const FileTime& time) {
  // Times before 1970 can be read but give an empty text here. The division and remainder below
  // round toward zero and so need a non-negative count.
  if (time.seconds < 0 || time.seconds >= kYear10000) return std::string();
  CivilDate date = civilFromDays(time.seconds / kDay);
  std::int64_t ofDay = time.seconds % kDay;
  char text[64];
  // Nanoseconds are cut to milliseconds, not rounded, so 999999999 prints as .999 and never
  // carries into the seconds.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", static_cast<int>(date.year), date.month,
                date.day, static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                static_cast<int>(ofDay % 60), time.nanoseconds / 1000000 % 1000);
  return text;
}

bool saneFileTime(const FileTime& time, const FileTime& now) {
  // A time up to one day ahead of now still passes, which leaves room for clocks that disagree.
  return time.seconds >= 0 && time.seconds <= now.seconds + kDay;
}

FileTime wallClockNow() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  // Only the part below a whole second is left here, so it fits the 32-bit field.
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return FileTime{seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())};
}

}  // namespace localsend
