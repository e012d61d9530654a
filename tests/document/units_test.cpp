// Oracle: Python's own fixed-point formatting (f"{x:.{n}f}"), which rounds
// the exact binary value, with the trim rule written out in the script.
#include "document/units.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

#include "base/errors.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Reads one case per line as the bits of the double in hex, the units and the decimals, and prints
// the expected text. Minus one decimals means six. Zeros are cut only after a decimal point, so
// "12.500" becomes "12.5" while "100" keeps its zeros, and a "-0" left by the trimming loses its
// sign.
constexpr const char* kReferenceScript = R"PY(
import struct, sys
for line in open(sys.argv[1]):
    bits, units, decimals = line.split()
    x = struct.unpack("<d", struct.pack("<Q", int(bits, 16)))[0]
    if units == "1":
        x = x / 25.4
    n = int(decimals)
    s = f"{x:.{6 if n == -1 else n}f}"
    if "." in s:
        s = s.rstrip("0")
        if s.endswith("."):
            s = s[:-1]
    if s == "-0":
        s = "0"
    print(s + " " + ("in" if units == "1" else "mm"))
)PY";

// The value is in millimetres whichever units are chosen; decimals runs from -1, for the default
// of six, to 32.
struct FormatCase {
  double mm;
  Units units;
  int decimals;
};

// Mixes hand-picked edge values with random ones of several kinds, and turns each value into five
// cases: two in each unit with few decimals, and one in millimetres with many.
std::vector<FormatCase> formatCases() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                12.0,
                                100.0,
                                12.5,
                                25.4,
                                -0.0004,
                                0.1,
                                1.005,
                                2.675,
                                0.125,
                                0.375,
                                2.5,
                                3.5,
                                -2.5,
                                -0.5,
                                0.5,
                                1e-7,
                                -1e-7,
                                1e15,
                                1e16,
                                1e17,
                                1e20,
                                1e22,
                                1e23,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                inf,
                                -inf,
                                std::nan(""),
                                -std::nan("")};
  // The fixed seed keeps the cases the same from run to run, so a reported mismatch can be
  // reproduced.
  std::mt19937_64 rng(20260316);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-9, 9), sixteenths(-4000, 4000), shift(1, 12);
  for (int i = 0; i < 3000; ++i) values.push_back(unit(rng) * std::pow(10.0, exponent(rng)));
  // Exact binary ties: k / 2^s lies halfway between two texts of s - 1 or
  // fewer decimals.
  for (int i = 0; i < 3000; ++i) values.push_back(std::ldexp(sixteenths(rng), -shift(rng)));
  // Decimal ties in the text, which are not ties in binary.
  for (int i = 0; i < 1000; ++i) values.push_back((sixteenths(rng) * 10 + 5) / 1000.0);
  // Raw bit patterns reach exponents over the whole range of a double, and can also give
  // subnormals and NaNs.
  for (int i = 0; i < 500; ++i) values.push_back(std::bit_cast<double>(rng()));

  std::vector<FormatCase> cases;
  std::uniform_int_distribution<int> small(-1, 6), large(7, 32);
  for (double v : values) {
    for (Units units : {unMm, unInches}) {
      cases.push_back({v, units, small(rng)});
      cases.push_back({v, units, small(rng)});
    }
    cases.push_back({v, unMm, large(rng)});
  }
  return cases;
}

// Writes the cases to one file and runs Python once over it, then reads the answers back in the
// same order, so line n of the output belongs to case n.
TEST(Units, FormatLengthMatchesPythonByteForByte) {
  const std::vector<FormatCase> cases = formatCases();
  test::TempDir dir;
  std::string lines, script = kReferenceScript;
  for (const FormatCase& c : cases) {
    char line[64];
    // Passing the bits in hex keeps the value exact, including the sign of zero and NaNs, which
    // decimal text could lose. The script takes units 1 as inches, so it depends on the numeric
    // value of the enum.
    std::snprintf(line, sizeof line, "%016llx %d %d\n",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(c.mm)),
                  static_cast<int>(c.units), c.decimals);
    lines += line;
  }
  test::writeFile(dir / "cases.txt", Bytes(lines.begin(), lines.end()));
  test::writeFile(dir / "format.py", Bytes(script.begin(), script.end()));
  std::istringstream expected(test::runOrFail(std::string(test::kSystemPython) + " " +
                                              test::shellQuote((dir / "format.py").string()) + " " +
                                              test::shellQuote((dir / "cases.txt").string())));
  int mismatches = 0;
  for (const FormatCase& c : cases) {
    std::string want;
    // Stops the test if the script printed fewer lines than there are cases, since there would be
    // nothing left to compare with.
    ASSERT_TRUE(std::getline(expected, want));
    JobSetup job;
    job.units = c.units;
    std::string got = formatLength(job, c.mm, c.decimals);
    // Mismatches are all counted, but only the first 20 are printed, so one broken rule does not
    // flood the log with thousands of lines.
    if (got != want && ++mismatches <= 20) {
      ADD_FAILURE() << std::hexfloat << c.mm << " units " << int(c.units) << " decimals "
                    << c.decimals << ": " << got << " != " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Units, FormatLengthExamples) {
  JobSetup mm, inch;
  inch.units = unInches;
  EXPECT_EQ(formatLength(mm, 12.5, 3), "12.5 mm");
  EXPECT_EQ(formatLength(inch, 25.4, 2), "1 in");
  // Rounding gives "-0.000", trimming leaves "-0", and the sign is then dropped.
  EXPECT_EQ(formatLength(mm, -0.0004, 3), "0 mm");
  EXPECT_EQ(formatLength(mm, 100, 0), "100 mm");
  // 0.1 / 25.4 is about 0.003937, which rounds up to 0.004: the conversion comes before the
  // rounding.
  EXPECT_EQ(formatLength(inch, 0.1, 3), "0.004 in");
  EXPECT_EQ(formatLength(mm, 1.0 / 3, -1), "0.333333 mm");
  // The exact binary value decides: 0.125 is a tie (to even), 2.675 lies below.
  EXPECT_EQ(formatLength(mm, 0.125, 2), "0.12 mm");
  EXPECT_EQ(formatLength(mm, 2.675, 2), "2.67 mm");
  EXPECT_EQ(formatLength(mm, 2.5, 0), "2 mm");
  EXPECT_EQ(formatLength(mm, -std::nan(""), 2), "nan mm");
  // The values -2 and 33 lie just outside the accepted range of -1 to 32, so both ends are
  // checked.
  for (int decimals : {-2, 33, -100}) {
    EXPECT_THROW(formatLength(mm, 1, decimals), ValueError) << decimals;
  }
}

// The comparisons are exact, with no tolerance. That works because 50.8 is twice 25.4, and
// doubling or halving a double of this size loses no bits.
TEST(Units, ConversionsFollowTheJobsUnits) {
  JobSetup mm, inch;
  inch.units = unInches;
  EXPECT_EQ(toUserUnits(mm, 25.4), 25.4);
  EXPECT_EQ(toUserUnits(inch, 50.8), 2);
  EXPECT_EQ(fromUserUnits(inch, 2), 50.8);
  EXPECT_EQ(fromUserUnits(mm, 2), 2);
  EXPECT_EQ(unitSuffix(mm), "mm");
  EXPECT_EQ(unitSuffix(inch), "in");
}

}  // namespace
}  // namespace torlen
