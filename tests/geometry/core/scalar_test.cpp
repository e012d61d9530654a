/*
 * Checks scalar helpers at their edge values: degrees wrapped into [0, 360), smoothstep with its
 * edges in either order, and min, max and clamp given NaN.
 */
#include "geometry/core/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/core/vec.h"

namespace torlen {
namespace {

TEST(Scalar, WrapDegrees) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {
      {-90, 270}, {720, 0}, {-1e-20, 0}, {359.5, 359.5}, {360, 0},
      {-360, 0},  {725, 5}, {-725, 355}, {0, 0},         {1e20, std::fmod(1e20, 360.0)},
  };
  for (const Case& c : cases) {
    double got = wrapDegrees(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // The bounds matter for -1e-20: adding 360 to it rounds to exactly 360, outside the half-open
    // range, so 0 is wanted.
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 360);
  }
  EXPECT_TRUE(std::isnan(wrapDegrees(std::numeric_limits<double>::infinity())));
}

TEST(Scalar, Smoothstep) {
  struct Case {
    double e0, e1, x, out;
  };
  const Case cases[] = {
      {0, 1, -1, 0}, {0, 1, 0, 0},         {0, 1, 0.5, 0.5},     {0, 1, 1, 1},
      {0, 1, 2, 1},  {2, 4, 2.5, 0.15625}, {4, 2, 3.5, 0.15625},  // reversed edges run the other
                                                                  // way
  };
  // For edges 2 and 4, x = 2.5 gives t = 0.25 and t * t * (3 - 2 * t) = 0.15625; edges 4 and 2
  // with x = 3.5 give the same t.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(smoothstep(c.e0, c.e1, c.x), c.out);
}

TEST(Scalar, MinMaxClampSkipNaNSecondOperand) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(minSkipNaN(1, nan), 1);
  EXPECT_EQ(minSkipNaN(nan, 1), 1);
  EXPECT_EQ(maxSkipNaN(1, nan), 1);
  EXPECT_EQ(maxSkipNaN(nan, 1), 1);
  EXPECT_EQ(minSkipNaN(2, 1), 1);
  EXPECT_EQ(maxSkipNaN(2, 3), 3);
  EXPECT_TRUE(std::isnan(clampValue(nan, 0, 1)));
  EXPECT_EQ(clampValue(-1, 0, 1), 0);
  EXPECT_EQ(clampValue(5, 0, 1), 1);
}

}  // namespace
}  // namespace torlen
