#include "base/fixed_decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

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
    std::string out = "x";
    appendFixedDecimal(out, c.value, c.decimals, c.trim);
    EXPECT_EQ(out, "x" + c.want) << c.value;
  }
}

}  // namespace
}  // namespace torlen
