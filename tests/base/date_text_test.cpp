#include "base/date_text.h"

#include <gtest/gtest.h>

namespace torlen {
namespace {

TEST(DateText, DayMonthYearAndClock) {
  LocalDateTime when{2026, 3, 7, 9, 5, 2};
  EXPECT_EQ(formatDayMonthYear(when), "07-03-2026");
  EXPECT_EQ(formatClockTime(when), "09:05:02");
  LocalDateTime late{999, 12, 31, 23, 59, 59};
  EXPECT_EQ(formatDayMonthYear(late), "31-12-0999");
  EXPECT_EQ(formatClockTime(late), "23:59:59");
  LocalDateTime now = localDateTimeNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

}  // namespace
}  // namespace torlen
