#pragma once

#include <cstdint>
#include <limits>

namespace torlen {

// x cut toward zero, saturated at the int64 range; NaN gives 0. Readers use it wherever a file's
// float becomes a count, index or flag, so that no value makes the conversion undefined.
constexpr std::int64_t truncateToInt64(double x) {
  // 2^63 is exact in float64; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (x != x) return 0;
  if (x >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (x < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace torlen
