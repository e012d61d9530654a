#include "geometry/fit/cubic_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "fit_fixtures.h"
#include "geometry/path/path_eval.h"
#include "geometry/polygon/polyline.h"

namespace torlen {
namespace {

Polyline arcPoints(double radius, double from, double to, double step) {
  Polyline out;
  int count = static_cast<int>(std::ceil(radius * (to - from) / step));
  for (int i = 0; i <= count; ++i) {
    double a = from + (to - from) * i / count;
    out.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return out;
}

Polyline straightPoints(int count) {
  Polyline out;
  for (int i = 0; i < count; ++i) out.push_back({i * 0.1, 0.5});
  return out;
}

// The largest distance of the curve, finely sampled, from a circle.
double offCircle(const CubicBezier& b, double radius) {
  double worst = 0;
  for (int i = 0; i <= 1000; ++i)
    worst =
        std::max(worst, std::abs(length(bezierPoint(b.p0, b.p1, b.p2, b.p3, i / 1000.0)) - radius));
  return worst;
}

const FitCorners kNoCorners{{}, 100000, true};

TEST(IsStraightRun, ChordAndInteriorPoints) {
  struct Case {
    Polyline points;
    double tol;
    bool straight;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0.1}, {2, 0}}, 0.1, true},  // exactly tol off the chord
      {{{0, 0}, {1, 0.11}, {2, 0}}, 0.1, false},
      {{{0, 0}, {0.01, 0}}, 0.1, true},              // a short chord without interior points
      {{{0, 0}, {0.01, 0}, {0.02, 0}}, 0.1, false},  // a short chord with one
      {{{0, 0}, {1, NAN}, {2, 0}}, 0.1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isStraightRun(c.points, 0, std::ssize(c.points) - 1, c.tol), c.straight);
}

TEST(AngleBetween, RangeAndZeroVectors) {
  EXPECT_DOUBLE_EQ(angleBetween({1, 0}, {0, 2}), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(angleBetween({1, 0}, {-3, 0}), std::numbers::pi);
  EXPECT_EQ(angleBetween({1, 0}, {1e-13, 0}), 0);
}

TEST(FitCubicRun, LinesForShortAndStraightRuns) {
  Polyline line = straightPoints(50);
  FitAttempt two = fitCubicRun(line, 3, 4, {0, 1}, {0, 1}, 0.1, kNoCorners);
  EXPECT_TRUE(two.ok && two.isLine);

  // End tangents along the chord: a line at once, no cubic computed.
  FitAttempt along = fitCubicRun(line, 0, 49, {1, 0}, {-1, 0}, 0.01, kNoCorners);
  EXPECT_TRUE(along.ok && along.isLine);
  EXPECT_EQ(along.bezier.p3, (Vec2{}));
  // A smooth tangent 0.1 rad off the chord: the cubic is tried first.
  Vec2 tilted{std::cos(0.1), std::sin(0.1)};
  FitAttempt tried = fitCubicRun(line, 0, 49, tilted, {-1, 0}, 0.01, kNoCorners);
  EXPECT_TRUE(tried.ok);
  EXPECT_EQ(tried.bezier.p3, line[49]);
  // At a corner the tangent does not count.
  const FitCorners cornerAt0{{0}, 100000, true};
  FitAttempt corner = fitCubicRun(line, 0, 49, tilted, {-1, 0}, 0.01, cornerAt0);
  EXPECT_TRUE(corner.ok && corner.isLine);
  EXPECT_EQ(corner.bezier.p3, (Vec2{}));
}

TEST(FitCubicRun, QuarterCircleIsOneCubic) {
  Polyline quarter = arcPoints(10, 0, std::numbers::pi / 2, 0.075);
  std::vector<bool> flags(quarter.size(), false);
  std::vector<FitSegment> segments;
  fitCubicRecursive(quarter, flags, 0, std::ssize(quarter) - 1, {0, 1}, {1, 0}, 0.1, kNoCorners,
                    segments, 0);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_FALSE(segments[0].isLine);
  EXPECT_LT(offCircle(segments[0].bezier, 10), 0.1);
}

TEST(FitCubicRun, NewtonStepsOnlyBelow30Tolerances) {
  // Without Newton steps the cubic is the plain least-squares one.
  auto leastSquares = [](const Polyline& p, Vec2 t1, Vec2 t2) {
    std::int64_t last = std::ssize(p) - 1;
    return fitCubicLeastSquares(p, 0, last, chordParameters(p, 0, last), t1, t2);
  };
  Polyline zigzag;
  for (int i = 0; i <= 40; ++i) zigzag.push_back({i * 0.25, i % 2 ? 3.0 : -3.0});
  FitAttempt far = fitCubicRun(zigzag, 0, 40, {1, 0}, {-1, 0}, 0.1, kNoCorners);
  CubicBezier plain = leastSquares(zigzag, {1, 0}, {-1, 0});
  EXPECT_FALSE(far.ok);
  EXPECT_EQ(far.bezier.p1, plain.p1);
  EXPECT_EQ(far.bezier.p2, plain.p2);

  // A third of a circle from tangents a little off: close enough to improve.
  Polyline arc = arcPoints(10, 0, 2.1, 0.1);
  Vec2 t1{-std::sin(0.05), std::cos(0.05)}, t2{std::sin(2.1), -std::cos(2.1)};
  std::int64_t last = std::ssize(arc) - 1;
  FitError first =
      maxFitError(arc, 0, last, leastSquares(arc, t1, t2), chordParameters(arc, 0, last));
  ASSERT_GT(first.error, 0.02);
  ASSERT_LT(first.error, 30 * 0.02);
  FitAttempt near = fitCubicRun(arc, 0, last, t1, t2, 0.02, kNoCorners);
  EXPECT_FALSE(near.bezier.p1 == leastSquares(arc, t1, t2).p1);
}

TEST(FitCubicRecursive, SplitsAtAnInputVertexNearTheWorstSample) {
  // An S of two half circles that one cubic cannot follow.
  Polyline s = arcPoints(5, std::numbers::pi, 0, 0.05);
  for (Vec2 p : arcPoints(5, std::numbers::pi, 2 * std::numbers::pi, 0.05))
    s.push_back({p.x + 10, p.y});
  const std::int64_t last = std::ssize(s) - 1;
  const Vec2 t1{0, 1}, t2{0, -1};
  FitAttempt a = fitCubicRun(s, 0, last, t1, t2, 0.2, kNoCorners);
  ASSERT_FALSE(a.ok);
  const std::int64_t m = a.split;
  auto junctions = [&](std::vector<std::int64_t> vertices) {
    std::vector<bool> flags(s.size(), false);
    for (std::int64_t v : vertices) flags[v] = true;
    std::vector<FitSegment> segs;
    fitCubicRecursive(s, flags, 0, last, t1, t2, 0.2, kNoCorners, segs, 0);
    std::set<std::int64_t> at;
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) at.insert(segs[i].last);
    return at;
  };
  // Vertices at equal distance on both sides: the lower one is taken.
  std::set<std::int64_t> both = junctions({m - 3, m + 3});
  EXPECT_TRUE(both.contains(m - 3));
  EXPECT_FALSE(both.contains(m + 3) || both.contains(m));
  std::set<std::int64_t> above = junctions({m + 5});
  EXPECT_TRUE(above.contains(m + 5));
  EXPECT_FALSE(above.contains(m));
  // Beyond the window of a quarter of the run the worst sample is kept.
  ASSERT_LT(m + last / 4 + 2, last);
  EXPECT_TRUE(junctions({m + last / 4 + 2}).contains(m));
}

TEST(FitCubicRecursive, PiecesJoinWithSharedTangentsAndFailuresEndAsLines) {
  Polyline s = test::circlePoints({0, 0}, 8, 600);
  s.push_back(s[0]);
  std::vector<bool> flags(s.size(), true);
  const std::int64_t n = std::ssize(s) - 1;
  const FitCorners corners{{}, n, true};
  std::vector<FitSegment> segs;
  fitCubicRecursive(s, flags, 0, n, {0, 1}, {0, -1}, 1e-4, corners, segs, 0);
  ASSERT_GT(segs.size(), 2u);
  for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
    EXPECT_EQ(segs[i].last, segs[i + 1].first);
    EXPECT_NEAR(cross(segs[i].tangent2, segs[i + 1].tangent1), 0, 1e-12);
    EXPECT_LT(dot(segs[i].tangent2, segs[i + 1].tangent1), 0);  // back into the run, and on
  }
  // Past depth 40 a piece that fails is stored as a line.
  std::vector<FitSegment> forced;
  fitCubicRecursive(s, flags, 0, n, {0, 1}, {0, -1}, 1e-4, corners, forced, 41);
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_TRUE(forced[0].isLine);
  EXPECT_EQ(forced[0].last, n);
}

TEST(MergeCubicSegments, MergesFreelyButNeverAcrossALockedJunction) {
  // A third of a circle fitted at 1e-6 in two halves that share their
  // tangent at sample 120, then merged at 0.05.
  Polyline s = test::circlePoints({0, 0}, 8, 720);
  s.push_back(s[0]);
  const std::int64_t n = std::ssize(s) - 1;
  std::vector<bool> flags(s.size(), true);
  const Vec2 c = (s[119] - s[121]) / length(s[119] - s[121]);
  const Vec2 end = (s[239] - s[241]) / length(s[239] - s[241]);
  const FitCorners free{{}, n, true};
  const FitCorners locked{{120}, n, true};
  for (const FitCorners* corners : {&free, &locked}) {
    std::vector<FitSegment> segs, right;
    fitCubicRecursive(s, flags, 0, 120, {0, 1}, c, 1e-6, *corners, segs, 0);
    fitCubicRecursive(s, flags, 120, 240, -c, end, 1e-6, *corners, right, 0);
    segs.insert(segs.end(), right.begin(), right.end());
    ASSERT_GT(segs.size(), 4u);
    mergeCubicSegments(s, segs, *corners, 0.05);
    if (corners == &free) {
      EXPECT_EQ(segs.size(), 1u);
    } else {
      ASSERT_EQ(segs.size(), 2u);
      EXPECT_EQ(segs[0].last, 120);
    }
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
      EXPECT_EQ(segs[i].last, segs[i + 1].first);
      EXPECT_NEAR(cross(segs[i].tangent2, segs[i + 1].tangent1), 0, 1e-12);
    }
    for (const FitSegment& seg : segs) EXPECT_TRUE(seg.isLine || offCircle(seg.bezier, 8) < 0.05);
  }
}

}  // namespace
}  // namespace torlen
