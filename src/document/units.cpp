/*
 * Converts lengths between millimetres and the job's units, and formats them as text by converting
 * first and then trimming the digits.
 */
#include "document/units.h"

#include <charconv>
#include <cmath>

#include "base/constants.h"
#include "base/errors.h"

namespace torlen {

double toUserUnits(const JobSetup& job, double mm) {
  return job.units == unInches ? mm / kMmPerInch : mm;
}

double fromUserUnits(const JobSetup& job, double value) {
  return job.units == unInches ? value * kMmPerInch : value;
}

std::string_view unitSuffix(const JobSetup& job) { return job.units == unInches ? "in" : "mm"; }

std::string formatLength(const JobSetup& job, double mm, int decimals) {
  if (decimals < -1 || decimals > 32) throw ValueError("decimals must be from -1 to 32");
  const double value = toUserUnits(job, mm);
  std::string text;
  if (std::isnan(value)) {
    text = "nan";  // whatever its sign bit
  } else {
    // The largest double has 309 integer digits; with 32 decimals, a sign and
    // a point the text stays below 350 characters.
    char buffer[352];
    // Infinities come out as text without a point, so the trimming below passes them by.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                decimals < 0 ? 6 : decimals);
    text.assign(buffer, result.ptr);
  }
  // Zeros go only after a point: "12.500" becomes "12.5", but "100" keeps its zeros.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // Tiny negatives end up here: -0.001 at two decimals gives "-0.00", trimmed to "-0".
  if (text == "-0") text = "0";
  text += ' ';
  text += unitSuffix(job);
  return text;
}

}  // namespace torlen
