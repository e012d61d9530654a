// Oracle: coreutils `date` (C locale) formats the same moments in each zone, one process per
// zone reading every moment from a file.
#include "base/date_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Sets the process's zone for the life of the object.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied, because the pointer from getenv may not survive the setenv below.
    // The tzset calls make the C library take up the changed zone.
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (hadOld_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Tells an unset TZ from an empty one, which the destructor has to restore differently.
  bool hadOld_ = false;
  std::string old_;
};

using Formatter = std::string (*)(const DateTime&);

struct LocalFormat {
  const char* name;
  Formatter format;
  const char* datePattern;  // the same text in coreutils' pattern letters
};

// The order of the rows is the order of the fields in the joined lines that the first test
// compares. A row's pattern has to give the same text as its formatter, with %-d for a day without
// a leading zero.
const LocalFormat kLocalFormats[] = {
    {"formatIsoDate", formatIsoDate, "%Y-%m-%d"},
    {"formatLongDate", formatLongDate, "%-d %B %Y"},
    {"formatPdfStamp", formatPdfStamp, "%Y%m%d%H%M%S"},
    {"formatLogTime", formatLogTime, "%Y-%m-%d %H:%M:%S"},
    {"formatPostDate", formatPostDate, "%d-%m-%Y"},
    {"formatPostTime", formatPostTime, "%H:%M:%S"},
    {"formatSheetStamp", formatSheetStamp, "%-d %B %Y  %H:%M"},
    {"formatMinuteStamp", formatMinuteStamp, "%Y-%m-%d %H:%M"},
    {"formatShortDate", formatShortDate, "%b %-d, %Y"},
    {"formatBackupTime", formatBackupTime, "%-d %b %Y, %H:%M"},
    {"formatFileStamp", formatFileStamp, "%Y%m%d-%H%M%S"},
    {"formatWhenAt", formatWhenAt, "%b %-d at %H:%M"},
};

// Lines of `date -f` over the moments, one per moment.
std::vector<std::string> dateLines(const std::vector<std::int64_t>& moments, const char* zone,
                                   const std::string& pattern) {
  test::TempDir dir;
  {
    // The inner block closes the file, so its content is written out before date opens it. The @
    // marks a number as seconds since 1970.
    std::ofstream out(dir / "moments");
    for (std::int64_t t : moments) out << '@' << t << '\n';
  }
  // LC_ALL=C fixes the English month names, and TZ is set for this one command only.
  const std::string output = test::runOrFail(std::string("LC_ALL=C TZ=") + zone + " date -f " +
                                             test::shellQuote((dir / "moments").string()) + " " +
                                             test::shellQuote("+" + pattern));
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Seeded moments from the second day of year 1 to the last days of year 9999.
std::vector<std::int64_t> seededMoments(std::uint64_t seed) {
  // Two days are left free at both ends, so that the local date, and the day before it that the
  // first test looks at, stay within years 1 to 9999 in zones behind or ahead of UTC.
  constexpr std::int64_t kFirst = -62135596800 + 2 * 86400;  // 0001-01-03 UTC
  constexpr std::int64_t kLast = 253402300799 - 2 * 86400;   // 9999-12-29 UTC
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::int64_t> any(kFirst, kLast);
  // Most moments fall in the years whose zone rules change often.
  std::uniform_int_distribution<std::int64_t> recent(-2208988800, 4102444800);
  std::vector<std::int64_t> out;
  // Odd turns draw from the whole range and even turns from 1900 to 2100, 5000 each.
  for (int i = 0; i < 10000; ++i) out.push_back(i % 2 ? any(random) : recent(random));
  return out;
}

TEST(DateText, EveryPatternMatchesCoreutilsInEachZone) {
  const char* kZones[] = {"UTC", "Europe/London", "America/New_York", "Australia/Lord_Howe",
                          "America/Santiago"};
  // Joining the patterns lets one run of date check all the local formats of a zone. The
  // formatters' texts are joined with the same sign below.
  std::string joined;
  for (const LocalFormat& f : kLocalFormats)
    joined += std::string(joined.empty() ? "" : "|") + f.datePattern;
  std::uint64_t seed = 20240305;
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    // The seed goes up by one per zone, so each zone gets its own moments, and a failing run can
    // be repeated.
    const std::vector<std::int64_t> moments = seededMoments(seed++);
    const std::vector<std::string> expected = dateLines(moments, zone, joined);
    const std::vector<std::string> expectedUtc = dateLines(moments, "UTC", "%Y-%m-%dT%H:%M:%SZ");
    // The loop below indexes both lists by moment, so a missing line has to end the test here.
    ASSERT_EQ(expected.size(), moments.size());
    ASSERT_EQ(expectedUtc.size(), moments.size());
    // From here to the end of this pass, dzLocal means the zone under test.
    ZoneScope scope(zone);
    int failures = 0;
    // Stops once five failures are counted, so a broken format does not print 10000 reports. One
    // moment can add two, one from each check.
    for (std::size_t i = 0; i < moments.size() && failures < 5; ++i) {
      const DateTime local = dateTimeAt(moments[i], dzLocal);
      std::string ours;
      for (const LocalFormat& f : kLocalFormats)
        ours += std::string(ours.empty() ? "" : "|") + f.format(local);
      const DateTime utc = toUtcTime(local);
      if (ours != expected[i] || formatUtcStamp(utc) != expectedUtc[i]) {
        ++failures;
        ADD_FAILURE() << "@" << moments[i] << ": " << ours << " " << formatUtcStamp(utc)
                      << "\n date: " << expected[i] << " " << expectedUtc[i];
      }
      // Back from the texts: the stamp gives the moment, the date the first moment of its day.
      const DateTime stamp = parseUtcStamp(formatUtcStamp(utc));
      const DateTime day = parseIsoDate(formatIsoDate(local));
      const std::int64_t dayStart = unixSeconds(day);
      // The start of the day must not lie after the moment, must carry the same date, and the
      // second before it must carry another date. In UTC, 5 March 2024 starts at 1709596800, and
      // 1709596799 is still 4 March.
      if (stamp != utc || unixSeconds(stamp) != moments[i] ||
          formatIsoDate(day) != formatIsoDate(local) || dayStart > moments[i] ||
          formatIsoDate(dateTimeAt(dayStart - 1, dzLocal)) == formatIsoDate(local)) {
        ++failures;
        ADD_FAILURE() << "@" << moments[i] << ": " << formatUtcStamp(utc) << " read back as "
                      << formatUtcStamp(stamp) << ", " << formatIsoDate(local) << " starts at @"
                      << dayStart;
      }
    }
  }
}

TEST(DateText, TheWorkedExampleAndEarlyYears) {
  // Both values are given as fields and no zone is set, so the rows hold on any machine only if
  // the formatters print the fields as they stand.
  const DateTime local{2024, 3, 5, 14, 30, 7, 0, dzLocal};
  const DateTime utc{2024, 3, 5, 13, 30, 7, 0, dzUtc};
  struct Row {
    Formatter format;
    DateTime when;
    const char* text;
  };
  const Row rows[] = {
      {formatLongDate, local, "5 March 2024"},
      {formatPostDate, local, "05-03-2024"},
      {formatShortDate, local, "Mar 5, 2024"},
      {formatBackupTime, local, "5 Mar 2024, 14:30"},
      {formatWhenAt, local, "Mar 5 at 14:30"},
      {formatUtcStamp, utc, "2024-03-05T13:30:07Z"},
      {formatPdfStamp, local, "20240305143007"},
      {formatFileStamp, local, "20240305-143007"},
      {formatSheetStamp, local, "5 March 2024  14:30"},
      {formatWhenAt, {2024, 11, 9, 9, 5, 0, 0, dzLocal}, "Nov 9 at 09:05"},
      // Years below 1000 keep four digits.
      {formatIsoDate, {999, 12, 31, 23, 59, 59, 0, dzLocal}, "0999-12-31"},
      {formatPostDate, {7, 1, 2, 3, 4, 5, 0, dzLocal}, "02-01-0007"},
      {formatLongDate, {87, 6, 1, 0, 0, 0, 0, dzLocal}, "1 June 0087"},
      {formatUtcStamp, {1, 1, 1, 0, 0, 0, 0, dzUtc}, "0001-01-01T00:00:00Z"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.format(row.when), row.text);
}

TEST(DateText, ParsingRefusesWhatDoesNotMatch) {
  // One fault each: a short month, day or year, a blank at either end, a month or day that does
  // not exist, wrong separators and no text at all. The message has to quote the text unchanged,
  // blanks included.
  for (const char* text : {"2024-3-05", "2024-03-5", "2024-03-05 ", " 2024-03-05", "24-03-05",
                           "2024-13-01", "2024-02-30", "2024/03/05", ""}) {
    EXPECT_EQ(test::valueErrorOf([&] { parseIsoDate(text); }),
              "cannot read the date \"" + std::string(text) + "\" as yyyy-MM-dd")
        << text;
  }
  // Only the refusal is checked here, not its wording. The last text has hour 24, which is refused
  // although it could be read as the next midnight.
  for (const char* text : {"2024-03-05T13:30:07Z ", "2024-03-05T13:30:07", "2024-3-05T13:30:07Z",
                           "2024-03-05 13:30:07Z", "2024-03-05T24:00:00Z"}) {
    EXPECT_NE(test::valueErrorOf([&] { parseUtcStamp(text); }), "no error") << text;
  }
  // The leap day is accepted, so the refusal of 30 February above comes from the calendar and not
  // from a fixed limit.
  EXPECT_EQ(parseIsoDate("2024-02-29").day, 29);
}

TEST(DateText, AMidnightTheClocksSkipStartsTheDayAfterTheGap) {
  ZoneScope scope("America/Santiago");
  // Clocks went from 00:00 to 01:00 on 11 September 2022.
  EXPECT_EQ(formatLogTime(parseIsoDate("2022-09-11")), "2022-09-11 01:00:00");
  // The day after the change has an ordinary midnight again.
  EXPECT_EQ(formatLogTime(parseIsoDate("2022-09-12")), "2022-09-12 00:00:00");
  // Clocks went back from midnight to 23:00 on 3 April 2022: the day begins after the hour of
  // 2 April seen twice.
  EXPECT_EQ(unixSeconds(parseIsoDate("2022-04-03")), 1648958400);
  // Of an hour the clocks showed twice, fields given by hand name the first.
  EXPECT_EQ(unixSeconds(DateTime{2022, 4, 2, 23, 30, 0, 0, dzLocal}), 1648953000);
  // This moment is 3600 seconds after the one above and shows the same clock time, first at UTC-3
  // and now at UTC-4.
  EXPECT_EQ(formatLogTime(dateTimeAt(1648956600, dzLocal)), "2022-04-02 23:30:00");
  // The fields alone would give 1648953000, so a value made from a moment has to remember which of
  // the two hours it is in.
  EXPECT_EQ(unixSeconds(dateTimeAt(1648956600, dzLocal)), 1648956600);
}

TEST(DateText, ConvertingAnUnsetValueIsRefused) {
  EXPECT_EQ(test::valueErrorOf([] { unixSeconds(DateTime{}); }), "Uninitialized datetime");
  EXPECT_EQ(test::valueErrorOf([] { toLocalTime(DateTime{}); }), "Uninitialized datetime");
  // The clock is read once, so both sides of the last comparison speak of the same moment.
  const DateTime now = dateTimeNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_EQ(toLocalTime(toUtcTime(now)), now);
}

}  // namespace
}  // namespace torlen
