#include "base/date_text.h"

#include <cstdio>
#include <ctime>

namespace torlen {

LocalDateTime localDateTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string formatDayMonthYear(const LocalDateTime& when) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", when.day, when.month, when.year);
  return text;
}

std::string formatClockTime(const LocalDateTime& when) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return text;
}

}  // namespace torlen
