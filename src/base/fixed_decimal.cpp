#include "base/fixed_decimal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace torlen {

namespace {

constexpr std::uint64_t kPowersOfTen[] = {1,         10,         100,         1000,
                                          10000,     100000,     1000000,     10000000,
                                          100000000, 1000000000, 10000000000, 100000000000};
// Values below this with up to 9 decimals take the integer road: their scaled value, rounded,
// stays below 10^18.
constexpr double kIntegerRoadLimit = 1e9;
constexpr int kIntegerRoadDecimals = 9;

// |value| 10^decimals rounded to an integer, ties to even, from the exact binary value
// m 2^-k: m 10^decimals is below 2^53 2^30 and so exact in 128 bits.
std::uint64_t scaledMagnitude(double value, int decimals) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int k = 1075 - std::max(exponent, 1);  // value = m 2^-k; k >= 1075 - 1052 for |v| < 1e9
  const unsigned __int128 p =
      static_cast<unsigned __int128>(m) * kPowersOfTen[static_cast<std::size_t>(decimals)];
  if (k >= 120) return 0;  // below 2^-66: rounds to 0 with at most 9 decimals
  std::uint64_t q = static_cast<std::uint64_t>(p >> k);
  const unsigned __int128 rest = p & ((static_cast<unsigned __int128>(1) << k) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return q;
}

// The text of a value on the integer road. Inlined where the decimals are a constant, so that
// its divisions become multiplications.
[[gnu::always_inline]] inline void appendScaled(std::string& out, double value, int decimals,
                                                bool trimZeros) {
  const std::uint64_t unit = kPowersOfTen[static_cast<std::size_t>(decimals)];
  const std::uint64_t scaled = scaledMagnitude(value, decimals);
  // A sign, 10 integer digits, the point and 9 decimals at most.
  char buffer[24];
  char* end = buffer;
  if (std::signbit(value) && scaled != 0) *end++ = '-';
  end = std::to_chars(end, buffer + sizeof buffer, scaled / unit).ptr;
  std::uint64_t fraction = scaled % unit;
  int digits = decimals;
  if (trimZeros) {
    for (; digits > 0 && fraction % 10 == 0; --digits) fraction /= 10;
  }
  if (digits > 0) {
    *end++ = '.';
    for (int i = digits - 1; i >= 0; --i, fraction /= 10) {
      end[i] = static_cast<char>('0' + fraction % 10);
    }
    end += digits;
  }
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

}  // namespace

void appendFixedDecimal(std::string& out, double value, int decimals, bool trimZeros) {
  decimals = std::clamp(decimals, 0, 20);
  if (!std::isfinite(value)) value = 0;
  if (decimals <= kIntegerRoadDecimals && std::abs(value) < kIntegerRoadLimit) {
    // The writers' decimals.
    if (decimals == 6) return appendScaled(out, value, 6, trimZeros);
    if (decimals == 4) return appendScaled(out, value, 4, trimZeros);
    return appendScaled(out, value, decimals, trimZeros);
  }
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
