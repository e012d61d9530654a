#include "post/post_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace torlen {

namespace {

constexpr std::uint64_t kPow10[16] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull};

// |value| in fixed point with the decimals, rounded as printf rounds: the exact binary value
// m * 2^e times 10^decimals is an integer of at most 103 bits plus a remainder below 2^-e, so one
// 128-bit product and shift round it exactly, ties to even. Returns 0 when the value is outside
// what that covers (huge, tiny, or too many digits), and the caller falls back to to_chars.
int formatFixedFast(char* out, double value, int decimals) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return 0;  // zero and subnormals
  mantissa |= std::uint64_t{1} << 52;
  const int shift = 1075 - biased;  // value = mantissa / 2^shift
  if (shift <= 0 || shift > 120) return 0;
  using U128 = unsigned __int128;
  const U128 product = static_cast<U128>(mantissa) * kPow10[decimals];
  U128 q = product >> shift;
  const U128 rest = product - (q << shift);
  const U128 half = static_cast<U128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1))) ++q;
  if (q >= static_cast<U128>(10000000000000000000ull)) return 0;
  std::uint64_t n = static_cast<std::uint64_t>(q);
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count <= decimals) digits[count++] = '0';  // at least one integer digit
  int at = 0;
  for (int i = count - 1; i >= 0; --i) {
    out[at++] = digits[i];
    if (i == decimals && decimals > 0) out[at++] = '.';
  }
  return at;
}

}  // namespace

int formatPostNumberTo(char* out, const NumberFormat& format, double value) {
  if (!std::isfinite(value)) value = 0;
  // The largest double has 309 integer digits; 15 decimals and padding stay within the buffer.
  char digits[340];
  int length = formatFixedFast(digits, std::fabs(value), format.decimals);
  if (length == 0) {
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                   std::chars_format::fixed, format.decimals);
    length = ec == std::errc() ? static_cast<int>(end - digits) : 0;
  }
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
