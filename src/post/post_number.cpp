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

// |value| times 10^decimals rounded as printf rounds: the exact binary value m * 2^e times
// 10^decimals is an integer of at most 103 bits plus a remainder below 2^-e, so one 128-bit
// product and shift round it exactly, ties to even. False when the value is outside what that
// covers (huge, tiny, zero, or past 19 digits); the caller then uses to_chars.
bool scaledFast(double value, int decimals, std::uint64_t& scaled) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return false;  // zero and subnormals
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = 1075 - biased;  // value = mantissa / 2^shift
  if (shift <= 0 || shift > 120) return false;
  using U128 = unsigned __int128;
  const U128 product = static_cast<U128>(mantissa) * kPow10[decimals];
  U128 q = product >> shift;
  const U128 rest = product - (q << shift);
  const U128 half = static_cast<U128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1))) ++q;
  if (q >= static_cast<U128>(10000000000000000000ull)) return false;
  scaled = static_cast<std::uint64_t>(q);
  return true;
}

}  // namespace

int formatPostNumberTo(char* out, const NumberFormat& format, double value) {
  if (!std::isfinite(value)) value = 0;
  const int decimals = format.decimals;
  std::uint64_t scaled = 0;
  if (value == 0 || scaledFast(std::fabs(value), decimals, scaled)) {
    char digits[24];  // least significant first
    int count = 0;
    for (std::uint64_t n = scaled; n != 0; n /= 10)
      digits[count++] = static_cast<char>('0' + n % 10);
    while (count <= decimals) digits[count++] = '0';  // at least one integer digit
    int at = 0;
    if (value < 0 && scaled != 0) out[at++] = '-';
    for (int pad = count - decimals; pad < format.intDigits; ++pad) out[at++] = '0';
    for (int i = count - 1; i >= decimals; --i) out[at++] = digits[i];
    if (decimals > 0) {
      out[at++] = '.';
      for (int i = decimals - 1; i >= 0; --i) out[at++] = digits[i];
    }
    return at;
  }
  // The largest double has 309 integer digits; 15 decimals and padding stay within the buffer.
  char digits[340];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                 std::chars_format::fixed, decimals);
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
