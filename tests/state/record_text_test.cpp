// Oracle: Python's repr(float), the shortest text that reads back, for seeded doubles.
#include "state/record_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace torlen {
namespace {

TEST(RecordText, NumbersMatchPythonRepr) {
  // Random bit patterns (every exponent) and random decimals of a few digits (the values
  // typed into forms), each line the bits in hexadecimal and repr of the double.
  const std::string script =
      "import random, struct\n"
      "r = random.Random(16103)\n"
      "for i in range(100000):\n"
      "    if i % 2:\n"
      "        bits = r.getrandbits(64)\n"
      "    else:\n"
      "        v = round(r.uniform(-1000, 1000), r.randrange(0, 7)) * 10.0 ** r.randrange(-8, 20)\n"
      "        bits = struct.unpack('<Q', struct.pack('<d', v))[0]\n"
      "    print('%016x %s' % (bits, repr(struct.unpack('<d', struct.pack('<Q', bits))[0])))\n";
  // One Python process prints all the rows, and the fixed seed makes a failing row come back on
  // the next run.
  const std::string output =
      test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script));
  std::istringstream in(output);
  int rows = 0, failures = 0;
  // The reads split at white space, which repr never puts inside a number. After ten failures the
  // loop ends early, and the row count below then fails as well.
  for (std::string hex, expected; in >> hex >> expected && failures < 10; ++rows) {
    // The bits travel as hexadecimal, so the double under test does not depend on a decimal
    // parser.
    const double value = std::bit_cast<double>(std::stoull(hex, nullptr, 16));
    const std::string ours = recordNumberText(value);
    if (ours != expected) {
      ++failures;
      ADD_FAILURE() << hex << ": " << ours << ", Python " << expected;
    }
  }
  // Without this count, empty or cut-off output would pass, since the loop would find nothing to
  // compare.
  EXPECT_EQ(rows, 100000);
}

TEST(RecordText, RecordsInFieldOrder) {
  CurveFitOptions options{fkArcs, 0.05, 0.5, true, 30};
  EXPECT_EQ(curveFitOptionsText(options),
            "(fit: Arcs, tolerance: 0.05, smoothing: 0.5, keepCorners: true, cornerAngle: 30.0)");
  // A plain 0 in a double field still prints as 0.0, and negative zero keeps its sign.
  options = {fkLines, 0.1, 0, false, -0.0};
  EXPECT_EQ(curveFitOptionsText(options),
            "(fit: Lines, tolerance: 0.1, smoothing: 0.0, keepCorners: false, cornerAngle: -0.0)");
  // 1e16 is the first power of ten that repr writes with an exponent, and it does so with a plus
  // sign.
  const TouchPlate plate{10, 55, 9.5, 15, 3.175, 1e16, true};
  EXPECT_EQ(touchPlateText(plate),
            "(lip: 10.0, size: 55.0, thick: 9.5, drop: 15.0, toolDia: 3.175, stockThick: 1e+16, "
            "zeroTop: true)");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // At the small end 0.0001 stays positional, while 1e-5 turns to an exponent padded to two
  // digits.
  EXPECT_EQ(touchPlateText({nan, inf, -inf, 1e-5, 0.0001, 123456789012345.6, false}),
            "(lip: nan, size: inf, thick: -inf, drop: 1e-05, toolDia: 0.0001, "
            "stockThick: 123456789012345.6, zeroTop: false)");
}

}  // namespace
}  // namespace torlen
