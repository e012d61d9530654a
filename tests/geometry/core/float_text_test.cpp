/*
 * Checks the program's number text against an independent reference. A list of doubles goes to a
 * Python script as bit patterns, the script prints one line of text for each, and formatFloat must
 * give the same line; the text is then read back and must give the same bits. Fixed examples cover
 * the layout limits, points and vectors without needing Python.
 */
#include "geometry/core/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torlen {
namespace {

// Python's repr gives the shortest round-trip digits; the script lays them
// out by the program's own rules, independently of the code under test.
constexpr const char* kReferenceScript = R"PY(
import math, struct, sys
from decimal import Decimal

def layout(x):
    if math.isnan(x): return "nan"
    if math.isinf(x): return "-inf" if x < 0 else "inf"
    if x == 0: return "-0.0" if math.copysign(1, x) < 0 else "0.0"
    sign, digits, exp = Decimal(repr(x)).as_tuple()
    k = len(digits) + exp  # the value is 0.d1d2...dn * 10**k
    d = "".join(map(str, digits)).rstrip("0")
    n = len(d)
    s = "-" if sign else ""
    if -6 <= k <= 17:
        if k <= 0: return s + "0." + "0" * -k + d
        if k < n: return s + d[:k] + "." + d[k:]
        return s + d + "0" * (k - n) + ".0"
    e = k - 1
    es = "-" + str(-e) if e < 0 else "+" + ("%02d" % e)
    return s + d[0] + ("." + d[1:] if n > 1 else "") + "e" + es

for line in open(sys.argv[1]):
    x = struct.unpack("<d", struct.pack("<Q", int(line, 16)))[0]
    print(layout(x))
)PY";

// Builds the doubles on which shortest-digit printing tends to go wrong: signed zeros, subnormals,
// the ends of the range, neighbours of powers of ten and random patterns. Repeated values do no
// harm, since each is compared with its own output line.
std::vector<double> referenceValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      0.5,
      -0.5,
      0.1,
      1.5e-10,
      1e-7,
      1e-8,
      1.234e-7,
      9.999e-8,
      1e16,
      1e17,
      12345678901234567.0,
      1.2345678901234567e17,
      123.456,
      1e21,
      1e22,
      1e23,
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),  // largest subnormal
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      std::numeric_limits<double>::epsilon(),
      inf,
      -inf,
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      0.41421356237309503,
      3.141592653589793,
      2.718281828459045,
      1.0 / 3,
      2.0 / 3,
      9007199254740992.0,
      9007199254740993.0,
      4.35,
      0.3,
      100.0,
      1e5,
      123456789012.0,
  };
  // Every power of ten in the range, the neighbours of each and the
  // largest double below each (digits such as 99999...).
  for (int k = -324; k <= 308; ++k) {
    // At k = -324 the text rounds to zero, so that round adds signed zeros and the smallest
    // subnormal. At k = 308 the last value, 1.5e308, is still finite.
    double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    values.push_back(p);
    values.push_back(-p);
    values.push_back(std::nextafter(p, inf));
    values.push_back(std::nextafter(p, 0.0));
    values.push_back(p * 1.5);
  }
  // Random bits, not random reals, spread the values over all exponents; about one pattern in 2048
  // is a NaN or an infinity. The fixed seed gives the same values on each run.
  std::mt19937_64 rng(20261216);
  for (int i = 0; i < 4000; ++i) values.push_back(std::bit_cast<double>(rng()));
  return values;
}

TEST(FloatText, MatchesPythonReprDigitsLaidOutOurWay) {
  std::vector<double> values = referenceValues();
  test::TempDir dir;
  std::string bits, script = kReferenceScript;
  for (double v : values) {
    char hex[20];
    // Hex bits keep decimal parsing out of the exchange, so both sides surely start from the same
    // double. Sixteen digits, the line feed and the closing null take 18 of the 20 bytes.
    std::snprintf(hex, sizeof hex, "%016llx\n",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    bits += hex;
  }
  test::writeFile(dir / "values.txt", Bytes(bits.begin(), bits.end()));
  test::writeFile(dir / "layout.py", Bytes(script.begin(), script.end()));
  std::istringstream expected(test::runOrFail(std::string(test::kSystemPython) + " " +
                                              test::shellQuote((dir / "layout.py").string()) + " " +
                                              test::shellQuote((dir / "values.txt").string())));
  int mismatches = 0;
  for (double v : values) {
    std::string want;
    // The script prints in input order, so lines and values are matched by position alone; a
    // missing line has to stop the test.
    ASSERT_TRUE(std::getline(expected, want));
    std::string got = formatFloat(v);
    // Only the first 20 mismatches are printed, but all are counted for the check after the loop.
    if (got != want && ++mismatches <= 20) {
      ADD_FAILURE() << std::bit_cast<std::uint64_t>(v) << ": " << got << " != " << want;
    }
    // The text "nan" carries neither sign nor payload, so the bits of a NaN cannot come back.
    if (std::isnan(v)) continue;
    // Reading the text back gives the same bits.
    double back = 0;
    // The end pointer must reach the end of the text, or a valid number with stray characters
    // after it would pass. Comparing bits then tells -0.0 from 0.0, which == would not.
    auto [end, ec] = std::from_chars(got.data(), got.data() + got.size(), back);
    EXPECT_TRUE(ec == std::errc() && end == got.data() + got.size()) << got;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << got;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FloatText, LayoutExamples) {
  struct Case {
    double value;
    const char* text;
  };
  // With the value written as 0.d1d2... * 10^k, plain digits are used for k from -6 to 17. So 1e-7
  // (k = -6) and 1e16 (k = 17) are plain, while 1e-8 (k = -7) and 1e17 (k = 18) take an exponent.
  // A positive exponent has a plus sign and at least two digits; a negative one is not padded.
  const Case cases[] = {
      {1e-7, "0.0000001"},
      {1e-8, "1e-8"},
      {1.5e-10, "1.5e-10"},
      {1e16, "10000000000000000.0"},
      {1e17, "1e+17"},
      {-2.5e-300, "-2.5e-300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {123.456, "123.456"},
      {-0.001, "-0.001"},
      {42, "42.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFloat(c.value), c.text);
}

TEST(FloatText, Points) {
  // Each coordinate picks its own form by the same rules, so one point can mix exponent and plain
  // text.
  EXPECT_EQ(formatPoint({1, -0.5}), "(1.0, -0.5)");
  EXPECT_EQ(formatPoint({1e-8, 1e16}), "(1e-8, 10000000000000000.0)");
  EXPECT_EQ(formatVec3({0.1, -0.0, 1e17}), "(0.1, -0.0, 1e+17)");
}

}  // namespace
}  // namespace torlen
