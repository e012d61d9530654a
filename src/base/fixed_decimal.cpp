#include "base/fixed_decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace torlen {

void appendFixedDecimal(std::string& out, double value, int decimals, bool trimZeros) {
  decimals = std::clamp(decimals, 0, 20);
  if (!std::isfinite(value)) value = 0;
  // 309 integer digits, the point and 20 decimals at most.
  char buffer[340];
  std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  if (trimZeros && decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  const char* begin = buffer;
  if (buffer[0] == '-' &&
      std::all_of(buffer + 1, end, [](char c) { return c == '0' || c == '.'; })) {
    ++begin;  // -0 and -0.000000
  }
  out.append(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace torlen
