// Oracle: GMP's exact rationals (mpq_class) evaluate the same determinants.
#include "geometry/exact/predicates.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace torlen {
namespace {

struct P {
  double x, y;
};

// Every finite double is a binary fraction, so the conversion rounds nothing. A rational has no
// NaN or infinity, so v must be finite.
mpq_class q(double v) { return mpq_class(v); }

// Twice the signed area of the triangle, taken with c as the origin: positive when a, b, c turn
// anticlockwise. For (0, 0), (1, 0), (0, 1) it is 0 * -1 - (-1) * 1 = 1.
mpq_class exactOrient(P a, P b, P c) {
  return (q(a.x) - q(c.x)) * (q(b.y) - q(c.y)) - (q(a.y) - q(c.y)) * (q(b.x) - q(c.x));
}

// Moves d to the origin and expands the determinant along the squared lengths. For anticlockwise
// a, b, c it is positive when d lies inside their circle: (1, 0), (0, 1), (-1, 0) with d at (0, 0)
// give 1 + 0 + 1 = 2.
mpq_class exactInCircle(P a, P b, P c, P d) {
  mpq_class adx = q(a.x) - q(d.x), ady = q(a.y) - q(d.y);
  mpq_class bdx = q(b.x) - q(d.x), bdy = q(b.y) - q(d.y);
  mpq_class cdx = q(c.x) - q(d.x), cdy = q(c.y) - q(d.y);
  return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
         (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
         (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}

// Gives -1, 0 or 1 so that it can be compared with GMP's sgn. NaN fails both comparisons and gives
// 0.
int signOf(double v) { return (v > 0) - (v < 0); }

double orientOf(P a, P b, P c) { return orient2d(a.x, a.y, b.x, b.y, c.x, c.y); }
double inCircle(P a, P b, P c, P d) { return incircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y); }

// The exact path's value is within a few ulps of the exact determinant, and
// exactly 0.0 when that is 0.
void expectNear(double got, const mpq_class& exact) {
  if (exact == 0) {
    EXPECT_EQ(got, 0.0);
    return;
  }
  // Taking the magnitude first makes the step to the next double point away from zero for negative
  // values too. For an exact value of 1 the ulp is 2^-52 and the bound 2^-50.
  double nearest = std::abs(exact.get_d());
  mpq_class ulp = q(std::nextafter(nearest, INFINITY)) - q(nearest);
  mpq_class err = q(got) - exact;
  // Error and bound are both rationals, so the comparison itself adds no rounding.
  EXPECT_LE(abs(err), 4 * ulp) << "got " << got << " exact " << exact.get_d();
}

// The assert returns from this helper only: a wrong sign skips the accuracy check below, but the
// caller's loop goes on.
void checkOrient(P a, P b, P c) {
  mpq_class exact = exactOrient(a, b, c);
  ASSERT_EQ(signOf(orientOf(a, b, c)), sgn(exact))
      << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << ' ' << c.x << ' ' << c.y;
  expectNear(orient2dExact(a.x, a.y, b.x, b.y, c.x, c.y), exact);
}

void checkInCircle(P a, P b, P c, P d) {
  mpq_class exact = exactInCircle(a, b, c, d);
  ASSERT_EQ(signOf(inCircle(a, b, c, d)), sgn(exact))
      << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << ' ' << c.x << ' ' << c.y << ' ' << d.x
      << ' ' << d.y;
  expectNear(incircleExact(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y), exact);
}

// At most one of the loops runs, depending on the sign of ulps. Steps differ in size around a
// power of two: from 1.0, one step up adds 2^-52 and one step down takes 2^-53.
double nudge(double v, int ulps) {
  for (int i = 0; i < ulps; ++i) v = std::nextafter(v, INFINITY);
  for (int i = 0; i > ulps; --i) v = std::nextafter(v, -INFINITY);
  return v;
}

TEST(Predicates, SmallCasesWithKnownSigns) {
  EXPECT_EQ(orientOf({0, 0}, {1, 1}, {2, 2}), 0.0);
  EXPECT_EQ(orientOf({-3, 7}, {0.5, 0.5}, {4, -6}), 0.0);
  EXPECT_GT(orientOf({0, 0}, {1, 0}, {0, 1}), 0);
  EXPECT_LT(orientOf({0, 0}, {0, 1}, {1, 0}), 0);
  EXPECT_EQ(inCircle({1, 0}, {0, 1}, {-1, 0}, {0, -1}), 0.0);
  EXPECT_GT(inCircle({1, 0}, {0, 1}, {-1, 0}, {0, 0}), 0);
  EXPECT_LT(inCircle({1, 0}, {-1, 0}, {0, 1}, {0, 0}), 0);  // clockwise flips the sign

  // Where the plain formula rounds to 0 the sign still comes out right.
  const double above = std::nextafter(0.5, 1.0);
  // With b and c on y = x the determinant is 12 * (a.y - a.x) = 12 * 2^-53, about 1.33e-15.
  // Doubles near 23.5 are 2^-48 apart, so a plain a.y - 24 loses the step.
  double o = orientOf({0.5, above}, {12, 12}, {24, 24});
  EXPECT_GT(o, 1.2e-15);
  EXPECT_LT(o, 1.4e-15);
  EXPECT_EQ(orientOf({0.5, 0.5}, {12, 12}, {24, 24}), 0.0);
  EXPECT_GT(inCircle({1, 0}, {0, 1}, {-1, 0}, {0, std::nextafter(-1.0, 0.0)}), 0);
  EXPECT_LT(inCircle({1, 0}, {0, 1}, {-1, 0}, {0, std::nextafter(-1.0, -2.0)}), 0);
}

TEST(Predicates, UlpGridNearALine) {
  // orient2d of the 256 x 256 ulp neighbours of (0.5, 0.5) against (12, 12)
  // and (24, 24): the plain formula gets many of these wrong.
  const P b{12, 12}, c{24, 24};
  int plainWrong = 0;
  double x = 0.5;
  for (int i = 0; i < 256; ++i, x = std::nextafter(x, 1.0)) {
    double y = 0.5;
    for (int j = 0; j < 256; ++j, y = std::nextafter(y, 1.0)) {
      const P a{x, y};
      // Works out to 12 * (j - i) * 2^-53, so it is zero only on the diagonal i == j.
      mpq_class exact = exactOrient(a, b, c);
      ASSERT_EQ(signOf(orientOf(a, b, c)), sgn(exact)) << i << ' ' << j;
      double plain = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
      plainWrong += signOf(plain) != sgn(exact);
      if (i % 16 == 0) expectNear(orient2dExact(a.x, a.y, b.x, b.y, c.x, c.y), exact);
    }
  }
  // Checks the test itself: unless the plain formula fails on many of the 65536 points, the grid
  // is not a hard case.
  EXPECT_GT(plainWrong, 10000);
}

TEST(Predicates, RandomPointsOverManyMagnitudes) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mant(0.5, 1);
  std::uniform_int_distribution<int> coin(0, 1);
  // Every coordinate of magnitude in [2^(k-1), 2^k), with k drawn from the
  // whole stated range, or one k per case.
  auto coord = [&](int k) { return (coin(rng) ? 1 : -1) * std::ldexp(mant(rng), k); };
  // Keeps the four-factor products of incircle within double range. The lowest bit of a coordinate
  // is at least 2^-252, so a product's is at least 2^-1008, above the smallest subnormal 2^-1074;
  // at the top, the determinant stays below 2^1024.
  std::uniform_int_distribution<int> anyK(-199, 250);
  for (int trial = 0; trial < 3000; ++trial) {
    bool mixed = trial % 3 == 0;
    int k = anyK(rng);
    auto next = [&] { return coord(mixed ? anyK(rng) : k); };
    P a{next(), next()}, b{next(), next()}, c{next(), next()}, d{next(), next()};
    checkOrient(a, b, c);
    checkInCircle(a, b, c, d);
  }
}

TEST(Predicates, PointsNudgedOffLinesAndCircles) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> ulps(-4, 4);
  std::uniform_int_distribution<int> scaleK(-180, 230);
  for (int trial = 0; trial < 1500; ++trial) {
    // Scaling by a power of two keeps the mantissas, so every fourth trial repeats the same kind
    // of shape at another magnitude.
    double s = std::ldexp(1.0, trial % 4 == 0 ? scaleK(rng) : 0);
    // On a line: c between or beyond a and b, rounded, then nudged.
    P a{unit(rng) * s, unit(rng) * s}, b{unit(rng) * s, unit(rng) * s};
    double t = 3 * unit(rng);
    P c{nudge(a.x + t * (b.x - a.x), ulps(rng)), nudge(a.y + t * (b.y - a.y), ulps(rng))};
    checkOrient(a, b, c);
    // A cyclic shift keeps the determinant but makes b, not c, the point that exactOrient
    // subtracts.
    checkOrient(c, a, b);
    // On a circle: four points at random angles, the last one nudged.
    P o{unit(rng) * s, unit(rng) * s};
    double r = (1.5 + unit(rng)) * s;
    P on[4];
    for (P& p : on) {
      double angle = 3.14159 * unit(rng);
      p = {o.x + r * std::cos(angle), o.y + r * std::sin(angle)};
    }
    on[3] = {nudge(on[3].x, ulps(rng)), nudge(on[3].y, ulps(rng))};
    checkInCircle(on[0], on[1], on[2], on[3]);
    // Exactly cocircular points of integer coordinates, scaled by a power of 2.
    const P lattice[] = {{5, 0}, {3, 4}, {-4, 3}, {0, -5}, {-3, -4}, {4, -3}};
    P l[4];
    for (int i = 0; i < 4; ++i)
      l[i] = {lattice[(trial + 2 * i) % 6].x * s, lattice[(trial + 2 * i) % 6].y * s};
    // A step from 0 would go to the smallest subnormal, far less than an ulp of the other
    // coordinates, so y is moved when x is 0.
    if (l[3].x != 0) {
      l[3].x = nudge(l[3].x, trial % 3 - 1);
    } else {
      l[3].y = nudge(l[3].y, trial % 3 - 1);
    }
    checkInCircle(l[0], l[1], l[2], l[3]);
  }
}

TEST(Predicates, SwappingTwoPointsNegates) {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int trial = 0; trial < 200; ++trial) {
    P a{unit(rng), unit(rng)}, b{unit(rng), unit(rng)};
    // Within a few ulps of the midpoint of a and b, the orientation hangs on the last bits, where
    // rounding could most easily break the antisymmetry.
    P c{nudge(0.5 * (a.x + b.x), trial % 5 - 2), 0.5 * (a.y + b.y)};
    P d{unit(rng), unit(rng)};
    EXPECT_EQ(signOf(orientOf(a, b, c)), -signOf(orientOf(b, a, c)));
    EXPECT_EQ(signOf(orientOf(a, b, c)), -signOf(orientOf(a, c, b)));
    EXPECT_EQ(signOf(inCircle(a, b, c, d)), -signOf(inCircle(b, a, c, d)));
    EXPECT_EQ(signOf(inCircle(a, b, c, d)), -signOf(inCircle(a, c, b, d)));
  }
}

}  // namespace
}  // namespace torlen
