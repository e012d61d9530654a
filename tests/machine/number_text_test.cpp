/*
 * Checks the number readers, which differ in how strict they are. leadingInteger takes the digits
 * at the front and ignores what follows, decimalNumber takes the text only as a whole, and
 * truncateToInt64 turns a real into an integer. Values too large are held at the 64-bit limits by
 * the two integer functions, but refused by decimalNumber.
 */
#include "machine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torlen {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(LeadingInteger, ReadsSignAndDigitsAndSaturatesBeyond64Bits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // The values just past each limit differ from it by one, so they catch an overflow check that is
  // off by one.
  const Case cases[] = {
      {"20", 20},
      {"-1", -1},
      {"+7", 7},
      {"12abc", 12},
      {"007", 7},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {"99999999999999999999", kMax},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {" 5", std::nullopt},
      {"x5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(leadingInteger(c.text), c.value);
  }
  EXPECT_EQ(leadingInteger(std::string(400, '9')), kMax);
  EXPECT_EQ(leadingInteger("-" + std::string(400, '9')), kMin);
}

TEST(DecimalNumber, TakesOnlyWholeFiniteDecimals) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Underflow is refused like overflow: 1e-400 gives no value instead of 0. Outer blanks are
  // refused too, so callers must trim first.
  const Case cases[] = {
      {"1.5", 1.5},     {"-2", -2},         {"+3.25", 3.25},  {".5", 0.5},   {"5.", 5},
      {"1e3", 1000},    {"-2.5E-1", -0.25}, {"1e308", 1e308}, {"inf", {}},   {"-inf", {}},
      {"infinity", {}}, {"nan", {}},        {"NaN", {}},      {"+inf", {}},  {"0x10", {}},
      {"1e400", {}},    {"-1e400", {}},     {"1e-400", {}},   {"", {}},      {"-", {}},
      {".", {}},        {"e5", {}},         {"5e", {}},       {"1.2.3", {}}, {"+-1", {}},
      {"--1", {}},      {" 1", {}},         {"1 ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimalNumber(c.text), c.value);
  }
}

TEST(TruncateToInt64, CutsTowardZeroWithinTheRange) {
  EXPECT_EQ(truncateToInt64(99.9), 99);
  EXPECT_EQ(truncateToInt64(-99.9), -99);
  EXPECT_EQ(truncateToInt64(1e300), kMax);
  EXPECT_EQ(truncateToInt64(-1e300), kMin);
  // This is 2^63, one more than the largest integer; converting it with a plain cast would be
  // undefined behaviour.
  EXPECT_EQ(truncateToInt64(9223372036854775808.0), kMax);
  EXPECT_EQ(truncateToInt64(-9223372036854775808.0), kMin);
  // NaN has no nearest limit, so it becomes 0.
  EXPECT_EQ(truncateToInt64(std::nan("")), 0);
  EXPECT_EQ(truncateToInt64(HUGE_VAL), kMax);
}

}  // namespace
}  // namespace torlen
