#pragma once

#include <string>

namespace torlen {

// A moment of the local calendar and clock.
struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
};

// The local date and time now.
LocalDateTime localDateTimeNow();
// "dd-MM-yyyy": 17-12-2026.
std::string formatDayMonthYear(const LocalDateTime& when);
// "HH:mm:ss", 24-hour clock: 08:05:09.
std::string formatClockTime(const LocalDateTime& when);

}  // namespace torlen
