/*
 * Reads numbers from text without raising: a failed read comes back as an empty optional.
 * leadingInteger works digit by digit and tolerates trailing text, while decimalNumber checks the
 * first characters itself and leaves the conversion to from_chars, which must use up the whole
 * text. Neither skips leading white space, so a caller strips it first with stripSpace.
 */
#include "machine/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace torlen {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view stripSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTextSpace(text[begin])) ++begin;
  while (end > begin && isTextSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::optional<std::int64_t> leadingInteger(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
  // Accumulate toward the sign's limit so that INT64_MIN itself reads exactly.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    int digit = text[i] - '0';
    if (negative) {
      // Tested before multiplying, so the step below cannot overflow. With value at
      // -922337203685477580, digit 8 passes and gives exactly INT64_MIN, while digit 9 makes the
      // bound -922337203685477579 and returns the limit.
      if (value < (kMin + digit) / 10) return kMin;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return kMax;
      value = value * 10 + digit;
    }
  }
  return value;
}

std::optional<double> decimalNumber(std::string_view text) {
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  // from_chars also takes "inf", "nan" and "infinity"; the grammar starts
  // with a digit or the point.
  if (i >= text.size() || !(isDigit(text[i]) || text[i] == '.')) return std::nullopt;
  // from_chars accepts a minus but not a plus, so a plus is skipped here; "+-5" was already
  // refused above.
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  double value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  // The ptr test refuses trailing text: "1.5mm" stops at the "m".
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace torlen
