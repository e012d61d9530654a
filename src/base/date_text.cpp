#include "base/date_text.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "base/errors.h"

namespace torlen {

namespace {

constexpr std::array<std::string_view, 12> kDateMonthShort = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kDateMonthLong = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

enum DateField : std::uint8_t {
  dfLiteral,
  dfDay,
  dfMonth,
  dfMonthName,
  dfYear,
  dfHour,
  dfMinute,
  dfSecond
};

// One letter run or literal of a pattern. width is the letter count (the digits a number
// takes, or 3 and 4 for the short and long month names).
struct DateToken {
  DateField field = dfLiteral;
  int width = 0;
  std::string literal;
};

// A pattern read once into its tokens.
class DatePattern {
 public:
  explicit DatePattern(std::string_view pattern) : text_(pattern) {
    std::size_t at = 0;
    while (at < pattern.size()) {
      const char c = pattern[at];
      if (c == '\'') {
        const std::size_t end = pattern.find('\'', at + 1);
        if (end == std::string_view::npos) throw ValueError("date pattern: unclosed quote");
        addLiteral(pattern.substr(at + 1, end - at - 1));
        at = end + 1;
        continue;
      }
      std::size_t run = at;
      while (run < pattern.size() && pattern[run] == c) ++run;
      const int width = static_cast<int>(run - at);
      DateField field = dfLiteral;
      switch (c) {
        case 'd':
          field = width <= 2 ? dfDay : dfLiteral;
          break;
        case 'M':
          field = width == 2 ? dfMonth : width <= 4 ? dfMonthName : dfLiteral;
          break;
        case 'y':
          field = width == 4 ? dfYear : dfLiteral;
          break;
        case 'H':
          field = width == 2 ? dfHour : dfLiteral;
          break;
        case 'm':
          field = width == 2 ? dfMinute : dfLiteral;
          break;
        case 's':
          field = width == 2 ? dfSecond : dfLiteral;
          break;
        default:
          if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            throw ValueError("date pattern: unknown letters");
          addLiteral(pattern.substr(at, width));
          at = run;
          continue;
      }
      if (field == dfLiteral || (field == dfMonthName && width < 3))
        throw ValueError("date pattern: unknown letters");
      tokens_.push_back({field, width, {}});
      at = run;
    }
  }

  std::string format(const DateTime& when) const {
    std::string out;
    char digits[16];
    for (const DateToken& t : tokens_) {
      switch (t.field) {
        case dfLiteral:
          out += t.literal;
          break;
        case dfDay:
          appendNumber(out, digits, when.day, t.width);
          break;
        case dfMonth:
          appendNumber(out, digits, when.month, 2);
          break;
        case dfMonthName:
          out += monthName(when.month, t.width);
          break;
        case dfYear:
          appendNumber(out, digits, when.year, 4);
          break;
        case dfHour:
          appendNumber(out, digits, when.hour, 2);
          break;
        case dfMinute:
          appendNumber(out, digits, when.minute, 2);
          break;
        case dfSecond:
          appendNumber(out, digits, when.second, 2);
          break;
      }
    }
    return out;
  }

  // The fields the text gives; numbers only (the parsed patterns have no month names).
  DateTime parse(std::string_view text, DateZone zone) const {
    DateTime out;
    out.zone = zone;
    std::size_t at = 0;
    for (const DateToken& t : tokens_) {
      if (t.field == dfLiteral) {
        if (text.substr(at, t.literal.size()) != t.literal) fail(text);
        at += t.literal.size();
        continue;
      }
      if (t.field == dfMonthName || at + static_cast<std::size_t>(t.width) > text.size())
        fail(text);
      int value = 0;
      for (int i = 0; i < t.width; ++i) {
        const char c = text[at++];
        if (c < '0' || c > '9') fail(text);
        value = value * 10 + (c - '0');
      }
      switch (t.field) {
        case dfDay:
          out.day = value;
          break;
        case dfMonth:
          out.month = value;
          break;
        case dfYear:
          out.year = value;
          break;
        case dfHour:
          out.hour = value;
          break;
        case dfMinute:
          out.minute = value;
          break;
        case dfSecond:
          out.second = value;
          break;
        default:
          break;
      }
    }
    if (at != text.size()) fail(text);
    if (out.month < 1 || out.month > 12 || out.day < 1 ||
        out.day > daysInMonth(out.year, out.month) || out.hour > 23 || out.minute > 59 ||
        out.second > 59)
      fail(text);
    return out;
  }

 private:
  static void appendNumber(std::string& out, char* digits, int value, int width) {
    std::snprintf(digits, 16, "%0*d", width, value);
    out += digits;
  }
  static std::string_view monthName(int month, int width) {
    if (month < 1 || month > 12) return "";
    return width == 3 ? kDateMonthShort[month - 1] : kDateMonthLong[month - 1];
  }
  static int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
  }
  [[noreturn]] void fail(std::string_view text) const {
    std::string shown(text.substr(0, 40));
    throw ValueError("cannot read the date \"" + shown + "\" as " + text_);
  }
  void addLiteral(std::string_view text) {
    if (!tokens_.empty() && tokens_.back().field == dfLiteral)
      tokens_.back().literal += text;
    else
      tokens_.push_back({dfLiteral, 0, std::string(text)});
  }

  std::string text_;
  std::vector<DateToken> tokens_;
};

std::tm tmOfDateTime(const DateTime& when) {
  std::tm out{};
  out.tm_year = when.year - 1900;
  out.tm_mon = when.month - 1;
  out.tm_mday = when.day;
  out.tm_hour = when.hour;
  out.tm_min = when.minute;
  out.tm_sec = when.second;
  return out;
}

DateTime dateTimeOfTm(const std::tm& t, DateZone zone) {
  return {t.tm_year + 1900,
          t.tm_mon + 1,
          t.tm_mday,
          t.tm_hour,
          t.tm_min,
          t.tm_sec,
          0,
          zone,
          static_cast<std::int64_t>(t.tm_gmtoff)};
}

// The local wall clock at a moment, as seconds on a UTC-like count.
std::int64_t localWallSeconds(std::int64_t moment) {
  const std::time_t t = static_cast<std::time_t>(moment);
  std::tm local{};
  ::localtime_r(&t, &local);
  return moment + static_cast<std::int64_t>(local.tm_gmtoff);
}

// The first moment whose local wall clock shows the fields; for fields the clocks skipped, the
// first moment after the gap.
std::int64_t firstLocalMoment(const DateTime& when) {
  std::tm wanted = tmOfDateTime(when);
  const std::int64_t wall = static_cast<std::int64_t>(::timegm(&wanted));
  // Offsets stay within a day of UTC, so the moments that show the fields lie within a day of
  // wall, and the offsets in force there are those a day before, at and a day after it: where
  // the clocks went back the fields show twice, once in each offset.
  constexpr std::int64_t kDay = 26 * 3600;
  bool found = false;
  std::int64_t best = 0;
  for (std::int64_t probe : {wall - kDay, wall, wall + kDay}) {
    const std::int64_t moment = wall - (localWallSeconds(probe) - probe);
    if (localWallSeconds(moment) == wall && (!found || moment < best)) {
      best = moment;
      found = true;
    }
  }
  if (found) return best;
  // In a gap: the first moment whose wall clock is past the fields; the wall clock rises across
  // the gap.
  std::int64_t lo = wall - kDay, hi = wall + kDay;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (localWallSeconds(mid) >= wall)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

void requireSet(const DateTime& when) {
  if (when.day == 0) throw ValueError("Uninitialized datetime");
}

}  // namespace

DateTime dateTimeNow() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  DateTime out = dateTimeAt(static_cast<std::int64_t>(now.tv_sec), dzLocal);
  out.nanosecond = now.tv_nsec;
  return out;
}

DateTime dateTimeAt(std::int64_t unixSeconds, DateZone zone) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm fields{};
  if (zone == dzUtc)
    ::gmtime_r(&t, &fields);
  else
    ::localtime_r(&t, &fields);
  return dateTimeOfTm(fields, zone);
}

std::int64_t unixSeconds(const DateTime& when) {
  requireSet(when);
  std::tm t = tmOfDateTime(when);
  if (when.zone == dzUtc) return static_cast<std::int64_t>(::timegm(&t));
  if (when.utcOffset) return static_cast<std::int64_t>(::timegm(&t)) - *when.utcOffset;
  return firstLocalMoment(when);
}

DateTime toLocalTime(const DateTime& when) {
  DateTime out = dateTimeAt(unixSeconds(when), dzLocal);
  out.nanosecond = when.nanosecond;
  return out;
}

DateTime toUtcTime(const DateTime& when) {
  DateTime out = dateTimeAt(unixSeconds(when), dzUtc);
  out.nanosecond = when.nanosecond;
  return out;
}

std::string formatIsoDate(const DateTime& when) {
  static const DatePattern kPattern("yyyy-MM-dd");
  return kPattern.format(when);
}

std::string formatLongDate(const DateTime& when) {
  static const DatePattern kPattern("d MMMM yyyy");
  return kPattern.format(when);
}

std::string formatPdfStamp(const DateTime& when) {
  static const DatePattern kPattern("yyyyMMddHHmmss");
  return kPattern.format(when);
}

std::string formatLogTime(const DateTime& when) {
  static const DatePattern kPattern("yyyy-MM-dd HH:mm:ss");
  return kPattern.format(when);
}

std::string formatPostDate(const DateTime& when) {
  static const DatePattern kPattern("dd-MM-yyyy");
  return kPattern.format(when);
}

std::string formatPostTime(const DateTime& when) {
  static const DatePattern kPattern("HH:mm:ss");
  return kPattern.format(when);
}

std::string formatSheetStamp(const DateTime& when) {
  static const DatePattern kPattern("d MMMM yyyy  HH:mm");
  return kPattern.format(when);
}

std::string formatMinuteStamp(const DateTime& when) {
  static const DatePattern kPattern("yyyy-MM-dd HH:mm");
  return kPattern.format(when);
}

std::string formatShortDate(const DateTime& when) {
  static const DatePattern kPattern("MMM d, yyyy");
  return kPattern.format(when);
}

std::string formatBackupTime(const DateTime& when) {
  static const DatePattern kPattern("d MMM yyyy, HH:mm");
  return kPattern.format(when);
}

std::string formatFileStamp(const DateTime& when) {
  static const DatePattern kPattern("yyyyMMdd-HHmmss");
  return kPattern.format(when);
}

std::string formatWhenAt(const DateTime& when) {
  static const DatePattern kPattern("MMM d 'at' HH:mm");
  return kPattern.format(when);
}

std::string formatUtcStamp(const DateTime& when) {
  static const DatePattern kPattern("yyyy-MM-dd'T'HH:mm:ss'Z'");
  return kPattern.format(when);
}

DateTime parseIsoDate(std::string_view text) {
  static const DatePattern kPattern("yyyy-MM-dd");
  DateTime day = kPattern.parse(text, dzLocal);
  return dateTimeAt(firstLocalMoment(day), dzLocal);
}

DateTime parseUtcStamp(std::string_view text) {
  static const DatePattern kPattern("yyyy-MM-dd'T'HH:mm:ss'Z'");
  DateTime out = kPattern.parse(text, dzUtc);
  out.utcOffset = 0;
  return out;
}

}  // namespace torlen
