/*
 * Formats through std::to_chars, so the decimal point is "." whatever the locale.
 */
#include "tools/trimmed_number.h"

#include <algorithm>
#include <charconv>

namespace torlen {

std::string trimmedNumber(double value, std::int64_t decimals) {
  const int places = static_cast<int>(std::clamp<std::int64_t>(decimals, 0, 32));
  // The longest double in fixed point has 309 integer digits.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
  std::string text(buffer, result.ptr);
  // Without a point the zeros belong to the integer: 100 with 0 decimals must stay "100".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace torlen
