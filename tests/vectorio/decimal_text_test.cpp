// The decimal reader against the C library's strtod, which rounds correctly, on written forms
// of every length: short ones take the fast path, long ones and exponents the slow one.
#include "vectorio/decimal_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>

namespace torlen {
namespace {

TEST(DecimalText, ReadsWhatTheFormatsWriteAndStopsWhereTheNumberEnds) {
  struct Case {
    const char* text;
    bool number;
    double value;
    std::size_t end;
  };
  // Each end is the index just past the number: "1e3x" stops at 3, before the x. An exponent
  // without digits is given back, so "1e" reads as 1 and ends at 1, and "0x10" is a zero that ends
  // at the x.
  const Case cases[] = {
      {"12.5 ", true, 12.5, 4},     {"-0.125,", true, -0.125, 6}, {"+7", true, 7, 2},
      {"5.", true, 5, 2},           {".5", true, 0.5, 2},         {"1e3x", true, 1000, 3},
      {"1e", true, 1, 1},           {"2E-2", true, 0.02, 4},      {"-.", false, 0, 0},
      {"inf", false, 0, 0},         {"nan", false, 0, 0},         {"0x10", true, 0, 1},
      {"1e400", true, HUGE_VAL, 5}, {"-1e-400", true, -0.0, 7},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    const std::optional<double> v = scanDecimal(c.text, pos);
    ASSERT_EQ(v.has_value(), c.number) << c.text;
    if (!c.number) {
      // A failed scan leaves the position where it was, even after "-.", whose sign and point look
      // like a start.
      EXPECT_EQ(pos, 0u) << c.text;
      continue;
    }
    // Comparing bits tells -0.0 from 0.0, which == would not; "-1e-400" must underflow to the
    // negative zero.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(c.value)) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
  // Unlike scanDecimal, parseDecimal wants the whole text to be one number, with white space
  // allowed around it.
  EXPECT_EQ(parseDecimal("  3.25\t"), 3.25);
  EXPECT_FALSE(parseDecimal("3.25 mm"));
}

TEST(DecimalText, EveryLengthRoundsAsStrtodDoes) {
  // strtod takes its decimal point from the locale, so the expected values need the "C" one.
  std::setlocale(LC_NUMERIC, "C");
  std::mt19937 rng(7);
  const auto digits = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  for (int i = 0; i < 100000; ++i) {
    std::string text = rng() % 3 == 0 ? "-" : "";
    const int intCount = static_cast<int>(rng() % 22), fracCount = static_cast<int>(rng() % 22);
    text += digits(intCount);
    if (fracCount > 0 || rng() % 2) text += "." + digits(fracCount);
    // With no digits drawn the text is at most a sign and a point, which is no number; the zero
    // makes it "0" or ".0".
    if (intCount + fracCount == 0) text += "0";
    if (rng() % 4 == 0) {
      text += rng() % 2 ? "e" : "E";
      if (rng() % 2) text += rng() % 2 ? "-" : "+";
      // Exponents up to 329 either way reach past the range of double, so infinities and zeros are
      // compared too.
      text += std::to_string(rng() % 330);
    }
    std::size_t pos = 0;
    const std::optional<double> v = scanDecimal(text, pos);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(pos, text.size()) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

}  // namespace
}  // namespace torlen
