/*
 * Checks the writing of doubles with a set number of decimals, where the exact binary value is
 * rounded, ties go to even and trailing zeros can be dropped. A table holds cases worked out by
 * hand, including NaN and infinity, which come out as zero. A larger run then compares finite
 * values with std::to_chars, after a helper has applied the same trimming and sign rules to its
 * text.
 */
#include "base/fixed_decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace torlen {
namespace {

TEST(FixedDecimal, RoundsTheExactValueAndNeverWritesMinusZero) {
  struct Case {
    double value;
    int decimals;
    bool trim;
    std::string want;
  };
  const Case cases[] = {
      {12.5, 4, true, "12.5"},
      {100, 4, true, "100"},
      {-3.14159, 4, true, "-3.1416"},
      {1234.56789, 4, true, "1234.5679"},
      {0.125, 2, false, "0.12"},  // a tie of the exact value goes to even
      {0.375, 2, false, "0.38"},
      {2.675, 2, false, "2.67"},  // 2.67499999... in binary
      {12.5, 6, false, "12.500000"},
      {-3, 6, false, "-3.000000"},
      {-0.0000001, 6, false, "0.000000"},
      {-0.0, 6, false, "0.000000"},
      {-0.00004, 4, true, "0"},
      {1e6, 6, true, "1000000"},
      {1e-6, 6, true, "0.000001"},
      {1234.5678901, 6, true, "1234.56789"},
      {1e22, 0, false, "1" + std::string(22, '0')},
      {0.1, 20, false, "0.10000000000000000555"},  // the exact binary value
      {std::numeric_limits<double>::quiet_NaN(), 6, false, "0.000000"},
      {-std::numeric_limits<double>::infinity(), 4, true, "0"},
  };
  for (const Case& c : cases) {
    // The text already there has to survive, since the function appends.
    std::string out = "x";
    appendFixedDecimal(out, c.value, c.decimals, c.trim);
    EXPECT_EQ(out, "x" + c.want) << c.value;
  }
}

// Oracle: std::to_chars in fixed notation, which rounds the exact binary value, ties to even.
std::string byToChars(double value, int decimals, bool trim) {
  char buffer[400];
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  // Without decimals the zeros belong to the number itself, and 100 must not become 1. Otherwise
  // "12.5000" becomes "12.5", and "100.0000" loses four zeros, where the point stops the loop, and
  // then the point.
  if (trim && decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  std::string text(buffer, end);
  // The sign goes only when nothing but zeros and a point follow: "-0.00" becomes "0.00", while
  // "-0.01" stays.
  if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

TEST(FixedDecimal, AgreesWithToCharsAcrossMagnitudesAndTies) {
  std::vector<double> values = {
      0.0078125,      -0.0078125,  0.5,           1.5,  2.5,      0.0000005,
      0.00000025,     999999999.5, 1e9,           -1e9, 4.9e-324, 1e-300,
      123456.0000005, 0.03125,     0.000244140625};
  // Ties at 1 to 9 decimals: odd multiples of 2^-n with n at most the decimals.
  for (int n = 1; n <= 9; ++n) {
    // With n and odd both 3 the value is 3000.375, exactly half way between two texts of 2
    // decimals; the even one, 3000.38, is right.
    for (int odd = 1; odd < 200; odd += 2) values.push_back(std::ldexp(odd, -n) + 1000 * odd);
  }
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> exponent(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    const double v = std::pow(2.0, exponent(rng)) * (rng() % 2 ? 1 : -1);
    values.push_back(v);
    // Changes only the lowest 12 bits, which gives a close neighbour of the value before it.
    values.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) ^ (rng() & 0xfff)));
  }
  for (double v : values) {
    for (int decimals = 0; decimals <= 10; ++decimals) {
      for (bool trim : {false, true}) {
        std::string out;
        appendFixedDecimal(out, v, decimals, trim);
        ASSERT_EQ(out, byToChars(v, decimals, trim)) << v << " " << decimals << " " << trim;
      }
    }
  }
}

}  // namespace
}  // namespace torlen
