// Oracle: Python's f"{x:.{n}f}" for formatCompact, trimmed by the same rules.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "base/errors.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Bytes without a name come back as 0x and two upper-case digits, padded with a zero, so 10 reads
// "0x0A".
TEST(RealtimeName, TableAndHexFallback) {
  EXPECT_EQ(realtimeName(0x18), "soft reset (Ctrl-X)");
  EXPECT_EQ(realtimeName('?'), "status (?)");
  EXPECT_EQ(realtimeName(0x85), "jog cancel");
  EXPECT_EQ(realtimeName(0xA1), "toggle mist coolant");
  EXPECT_EQ(realtimeName(0x98), "0x98");
  EXPECT_EQ(realtimeName(0x9F), "0x9F");
  EXPECT_EQ(realtimeName(0x0A), "0x0A");
  EXPECT_EQ(realtimeName(0x00), "0x00");
}

TEST(FormatCompact, TrimsZerosPointAndNegativeZero) {
  struct Case {
    double x;
    int n;
    const char* text;
  };
  const Case cases[] = {
      {1.5, 3, "1.5"},
      {2, 3, "2"},
      {-0.0004, 3, "0"},
      {12.3456, 3, "12.346"},
      {-0.0001, 3, "0"},
      {100, 1, "100"},
      {0.00049, 3, "0"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-7.25, 1, "-7.2"},
      {-0.0, 2, "0"},
      {1e21, 0, "1000000000000000000000"},
      {0.1, 20, "0.10000000000000000555"},
      {HUGE_VAL, 3, "inf"},
      {-HUGE_VAL, 3, "-inf"},
      {std::nan(""), 3, "nan"},
      {-std::nan(""), 3, "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatCompact(c.x, c.n), c.text) << c.x << " " << c.n;
  // The number of decimals may run from 0 to 32; one step beyond either end throws.
  EXPECT_THROW(formatCompact(1, 33), IndexError);
  EXPECT_THROW(formatCompact(1, -1), IndexError);
  // The largest double has 309 digits before the point. With the sign that makes 310 characters,
  // and the 32 zero decimals are trimmed, so the working buffer has to hold more than the result
  // shows.
  EXPECT_EQ(formatCompact(-1.7976931348623157e308, 32).size(), 1u + 309u);
}

TEST(FormatCompact, MatchesPythonForRandomDoublesOfEveryMagnitude) {
  test::TempDir dir;
  // The fixed seed gives the same cases on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(17);
  struct Case {
    double x;
    int n;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 100000; ++i) {
    double x;
    switch (i % 4) {
      case 0:  // any bit pattern: every magnitude
        x = std::bit_cast<double>(rng());
        break;
      case 1:  // typical coordinates
        x = (static_cast<double>(rng() % 2000000001) - 1000000000) / 1e4;
        break;
      case 2:  // halves of the last decimal: ties and near ties
        x = (static_cast<double>(rng() % 200001) - 100000 + 0.5) / std::pow(10.0, rng() % 7);
        break;
      default:
        // A 53-bit integer scaled by a power of two from -120 to 19 fills the whole mantissa, from
        // tiny fractions to values with no fraction at all.
        x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 120);
        break;
    }
    // One case in fifty draws from the full range of 0 to 32 decimals. Those indexes are even, so
    // they fall only on the bit-pattern and the tie branches.
    int n = i % 50 == 0 ? static_cast<int>(rng() % 33) : static_cast<int>(rng() % 7);
    cases.push_back({x, n});
  }
  std::string input;
  for (const Case& c : cases) {
    char line[64];
    // The hexadecimal form carries the double to Python bit for bit; a decimal text could round
    // and make the two sides format different numbers.
    std::snprintf(line, sizeof line, "%a %d\n", c.x, c.n);
    input += line;
  }
  test::writeFile(dir / "in.txt", Bytes(input.begin(), input.end()));
  const std::string script = R"(
import sys
out = []
for line in open(sys.argv[1]):
    hx, n = line.split()
    n = int(n)
    t = f"{float.fromhex(hx):.{n}f}"
    if '.' in t:
        t = t.rstrip('0').rstrip('.')
    if t == '-0':
        t = '0'
    out.append(t)
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";
  test::writeFile(dir / "oracle.py", Bytes(script.begin(), script.end()));
  test::runOrFail(std::string(test::kSystemPython) + " " +
                  test::shellQuote((dir / "oracle.py").string()) + " " +
                  test::shellQuote((dir / "in.txt").string()) + " " +
                  test::shellQuote((dir / "out.txt").string()));
  std::ifstream expected(dir / "out.txt");
  std::string want;
  int mismatches = 0;
  for (const Case& c : cases) {
    // Stops at the first missing line; going on would compare the remaining cases with a stale
    // expected text.
    ASSERT_TRUE(std::getline(expected, want));
    if (std::isnan(c.x)) want = "nan";  // Python drops the sign of a NaN as we do
    // The count goes up for each mismatch, but only the first five are printed, which keeps a
    // broad failure readable.
    if (formatCompact(c.x, c.n) != want && ++mismatches <= 5) {
      ADD_FAILURE() << std::hexfloat << c.x << " n=" << c.n << ": " << formatCompact(c.x, c.n)
                    << " != " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Indexes outside 0 to 5 take the nearest end: -4 gives X and 9 gives C, and the work offsets stop
// at G54 and G59 in the same way.
TEST(AxisAndOffsetNames, IndexesAreClamped) {
  EXPECT_EQ(axisLetter(0), 'X');
  EXPECT_EQ(axisLetter(3), 'A');
  EXPECT_EQ(axisLetter(-4), 'X');
  EXPECT_EQ(axisLetter(9), 'C');
  EXPECT_EQ(workOffsetName(1), "G55");
  EXPECT_EQ(workOffsetName(-1), "G54");
  EXPECT_EQ(workOffsetName(6), "G59");
}

// Parentheses nest, and a stray closing one is dropped. A semicolon ends the line even inside
// parentheses, so "G0 (a ; b) X1" keeps only "G0". A percent sign blanks the line only when it
// comes first. Blanks are trimmed at the ends but kept between words.
TEST(LineCode, CommentsAndMarkers) {
  struct Case {
    const char* line;
    const char* code;
  };
  const Case cases[] = {
      {"G1 X10 (move) Y2", "G1 X10  Y2"},
      {"(only a comment)", ""},
      {"G0 (outer (inner) still) X1", "G0  X1"},
      {"G0 X1 ; rest", "G0 X1"},
      {"G0 (a ; b) X1", "G0"},
      {"%", ""},
      {"  % start", ""},
      {"G1 X1 %", "G1 X1 %"},
      {"  G1\tX1\r\n", "G1\tX1"},
      {"G1 ) X1", "G1  X1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lineCode(c.line), c.code) << c.line;
}

// The result counts from 0 for G54 to 5 for G59, with -1 for none, and the last match wins: "G55
// G0 X0 G57" gives 3. A real decimal part makes another word, as in G59.3, while G56.0000001 is
// close enough to count as G56.
TEST(WorkOffsetOfLine, LastWholeWordOutsideComments) {
  struct Case {
    const char* line;
    int index;
  };
  const Case cases[] = {
      {"G55 G0 X0 G57", 3}, {"G0 X0 (G55)", -1}, {"g54", 0},      {"G59", 5},      {"G54.1", -1},
      {"G59.3", -1},        {"G055", 1},         {"G  56 X1", 2}, {"G53 G60", -1}, {"G..55 G58", 4},
      {"G54 ; G55", 0},     {"G56.0000001", 2},  {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(workOffsetOfLine(c.line), c.index) << c.line;
}

TEST(JogCommand, IncrementalAbsoluteAndInches) {
  const double move[] = {10, 0, -2.5};
  EXPECT_EQ(jogCommand(move, 1000, false, true), "$J=G91 G21 X10 Z-2.5 F1000");
  const double zero[] = {0, 0, 0};
  // An incremental jog leaves out axes that do not move, so with no movement there is no command
  // at all. The absolute form below keeps zeros, since there zero is a target.
  EXPECT_EQ(jogCommand(zero, 1000, false, true), "");
  EXPECT_EQ(jogCommand(zero, 1000, false, false), "$J=G90 G21 X0 Y0 Z0 F1000");
  const double inch[] = {25.4};
  EXPECT_EQ(jogCommand(inch, 254, true, true), "$J=G91 G20 X1 F10");
  // 1e-10 counts as no movement, but 0.0004 does not, although it prints as Y0. The seventh value
  // has no axis letter and is ignored.
  const double tiny[] = {1e-10, 0.0004, 0, 0, 0, 0, 7};
  EXPECT_EQ(jogCommand(tiny, 100.04, false, true), "$J=G91 G21 Y0 F100");
  const double six[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(jogCommand(six, 500, false, false), "$J=G90 G21 X1 Y2 Z3 A4 B5 C6 F500");
}

TEST(ZeroAxesCommand, AxesInOrder) {
  const std::int64_t xz[] = {0, 2};
  EXPECT_EQ(zeroAxesCommand(0, xz), "G10 L20 P0 X0 Z0");
  EXPECT_EQ(zeroAxesCommand(2, {}), "G10 L20 P2");
  // Index 7 is clamped to the last axis, as in axisLetter.
  const std::int64_t high[] = {7};
  EXPECT_EQ(zeroAxesCommand(1, high), "G10 L20 P1 C0");
}

}  // namespace
}  // namespace torlen
