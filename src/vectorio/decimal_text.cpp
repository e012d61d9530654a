#include "vectorio/decimal_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace torlen {

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a decimal text that float64 cannot hold: whether it is too large
// rather than too small. With the first significant digit at decimal position
// `order` (value = 0.d... x 10^order), it is too large when order > 0.
bool decimalOverflows(std::string_view intDigits, std::string_view fracDigits,
                      std::string_view exponent) {
  std::int64_t order = 0;
  std::size_t firstInt = intDigits.find_first_not_of('0');
  if (firstInt != std::string_view::npos) {
    order = static_cast<std::int64_t>(intDigits.size() - firstInt);
  } else {
    std::size_t firstFrac = fracDigits.find_first_not_of('0');
    order = -static_cast<std::int64_t>(firstFrac == std::string_view::npos ? 0 : firstFrac);
  }
  // Exponents saturate far beyond any digit count a text can have.
  constexpr std::int64_t kExponentCap = std::int64_t{1} << 50;
  std::int64_t e = 0;
  bool negative = !exponent.empty() && exponent[0] == '-';
  for (char c : exponent) {
    if (isDigit(c) && e < kExponentCap) e = e * 10 + (c - '0');
  }
  return order + (negative ? -e : e) > 0;
}

// Powers of ten that float64 holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value when its digits fit in 15 and its power of ten is exact: then the digits make an
// exact float64 and one multiplication or division by an exact power rounds correctly, as
// from_chars would (Clinger's fast path). None otherwise.
std::optional<double> exactDecimal(std::string_view intDigits, std::string_view fracDigits,
                                   std::string_view exponent) {
  if (intDigits.size() + fracDigits.size() > 15 || exponent.size() > 3) return std::nullopt;
  std::int64_t mantissa = 0;
  for (char c : intDigits) mantissa = mantissa * 10 + (c - '0');
  for (char c : fracDigits) mantissa = mantissa * 10 + (c - '0');
  std::int64_t e = 0;
  bool negative = false;
  for (char c : exponent) {
    if (c == '-') negative = true;
    if (isDigit(c)) e = e * 10 + (c - '0');
  }
  const std::int64_t power = (negative ? -e : e) - static_cast<std::int64_t>(fracDigits.size());
  if (power < -22 || power > 22) return std::nullopt;
  const double m = static_cast<double>(mantissa);
  return power < 0 ? m / kExactPowers[-power] : m * kExactPowers[power];
}

}  // namespace

std::string_view trimDecimalSpace(std::string_view text) {
  while (!text.empty() && isDecimalSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isDecimalSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> scanDecimal(std::string_view t, std::size_t& pos) {
  std::size_t i = pos;
  const std::size_t n = t.size();
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // The digits are gathered as they are scanned, for the fast path of exactDecimal; past 15
  // digits the mantissa (wrapping, unsigned) is not used.
  std::uint64_t mantissa = 0;
  const std::size_t first = i;
  while (i < n && isDigit(t[i]))
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[i++] - '0');
  const std::size_t intCount = i - first;
  std::size_t fracCount = 0;
  std::size_t fraction = i;
  if (i < n && t[i] == '.') {
    fraction = ++i;
    while (i < n && isDigit(t[i]))
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[i++] - '0');
    fracCount = i - fraction;
  }
  if (intCount == 0 && fracCount == 0) return std::nullopt;
  std::size_t end = i;
  std::string_view exponent;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < n && isDigit(t[j])) {
      while (j < n && isDigit(t[j])) ++j;
      exponent = t.substr(i + 1, j - i - 1);
      end = j;
    }
  }
  pos = end;
  if (intCount + fracCount <= 15 && exponent.empty()) {
    // Clinger's fast path as exactDecimal takes it, without a second pass over the digits.
    const double m = static_cast<double>(mantissa);
    const double value = fracCount == 0 ? m : m / kExactPowers[fracCount];
    return negative ? -value : value;
  }
  const std::string_view intDigits = t.substr(first, intCount);
  const std::string_view fracDigits = t.substr(fraction, fracCount);
  if (std::optional<double> fast = exactDecimal(intDigits, fracDigits, exponent)) {
    return negative ? -*fast : *fast;
  }
  // The text from the first digit or point on is the decimal form without its
  // sign ("5." and ".5" read as 5.0 and 0.5), which from_chars rounds
  // correctly whatever the locale.
  double value = 0;
  auto [ptr, ec] = std::from_chars(t.data() + first, t.data() + end, value);
  if (ec == std::errc::result_out_of_range) {
    value = decimalOverflows(intDigits, fracDigits, exponent)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return negative ? -value : value;
}

std::optional<double> parseDecimal(std::string_view text) {
  text = trimDecimalSpace(text);
  std::size_t pos = 0;
  std::optional<double> value = scanDecimal(text, pos);
  if (!value || pos != text.size()) return std::nullopt;
  return value;
}

}  // namespace torlen
