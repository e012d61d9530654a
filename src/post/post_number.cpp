#include "post/post_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace torlen {

int formatPostNumberTo(char* out, const NumberFormat& format, double value) {
  if (!std::isfinite(value)) value = 0;
  // The largest double has 309 integer digits; 15 decimals and padding stay within the buffer.
  char digits[340];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                 std::chars_format::fixed, format.decimals);
  int length = ec == std::errc() ? static_cast<int>(end - digits) : 0;
  int intLength = length;
  bool nonZero = false;
  for (int i = 0; i < length; ++i) {
    if (digits[i] == '.')
      intLength = i;
    else if (digits[i] != '0')
      nonZero = true;
  }
  int at = 0;
  if (value < 0 && nonZero) out[at++] = '-';
  for (int pad = intLength; pad < format.intDigits; ++pad) out[at++] = '0';
  std::memcpy(out + at, digits, static_cast<std::size_t>(length));
  return at + length;
}

std::string formatPostNumber(const NumberFormat& format, double value) {
  char text[kPostNumberMax];
  return std::string(text, static_cast<std::size_t>(formatPostNumberTo(text, format, value)));
}

std::string formatPostNumber(std::string_view format, double value) {
  return formatPostNumber(parseFormat(format), value);
}

}  // namespace torlen
