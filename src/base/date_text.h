#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torlen {

// Every date and time the program writes comes from one of the fixed patterns below, with
// English month names whatever the computer's regional settings. Pattern letters: d (day, no
// leading zero), dd, MM (month number), MMM ("Mar"), MMMM ("March"), yyyy (at least four digits),
// HH (00 to 23), mm, ss; text between single quotes and any other character stand for
// themselves.

enum DateZone : std::uint8_t { dzLocal = 0, dzUtc = 1 };

// A calendar value and the zone its fields are read in. Day 0 means the value was never set.
// A value read from a moment keeps the offset its fields were read with, so that a local time
// the clocks showed twice still names the moment it came from.
struct DateTime {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  std::int64_t nanosecond = 0;
  DateZone zone = dzLocal;
  std::optional<std::int64_t> utcOffset = std::nullopt;  // seconds east of UTC; none: given by hand
  bool operator==(const DateTime&) const = default;
};

// The clock now, in local time.
DateTime dateTimeNow();
// Seconds since 1970-01-01 UTC read in the zone.
DateTime dateTimeAt(std::int64_t unixSeconds, DateZone zone);
// The moment of a set value, in seconds since 1970-01-01 UTC. Local fields given by hand stand
// for the first moment the clocks showed them, or for the end of a gap that skipped them.
// ValueError "Uninitialized datetime" for day 0.
std::int64_t unixSeconds(const DateTime& when);
// The same moment read in the other zone; ValueError "Uninitialized datetime" for day 0.
DateTime toLocalTime(const DateTime& when);
DateTime toUtcTime(const DateTime& when);

// Formatting: each is given a value already in the zone named.
std::string formatIsoDate(const DateTime& when);      // local "yyyy-MM-dd"
std::string formatLongDate(const DateTime& when);     // local "d MMMM yyyy"
std::string formatPdfStamp(const DateTime& when);     // local "yyyyMMddHHmmss"
std::string formatLogTime(const DateTime& when);      // local "yyyy-MM-dd HH:mm:ss"
std::string formatPostDate(const DateTime& when);     // local "dd-MM-yyyy"
std::string formatPostTime(const DateTime& when);     // local "HH:mm:ss"
std::string formatSheetStamp(const DateTime& when);   // local "d MMMM yyyy  HH:mm"
std::string formatMinuteStamp(const DateTime& when);  // local "yyyy-MM-dd HH:mm"
std::string formatShortDate(const DateTime& when);    // local "MMM d, yyyy"
std::string formatBackupTime(const DateTime& when);   // local "d MMM yyyy, HH:mm"
std::string formatFileStamp(const DateTime& when);    // local "yyyyMMdd-HHmmss"
std::string formatWhenAt(const DateTime& when);       // local "MMM d 'at' HH:mm"
std::string formatUtcStamp(const DateTime& when);     // utc "yyyy-MM-dd'T'HH:mm:ss'Z'"

// Parsing: the whole text must match the pattern, each letter taking exactly its digits.
// ValueError "cannot read the date \"<text>\" as <pattern>" otherwise.
// The first moment of that local day: midnight, or the end of a gap that skips midnight.
DateTime parseIsoDate(std::string_view text);
// That UTC moment, as a UTC value.
DateTime parseUtcStamp(std::string_view text);

}  // namespace torlen
