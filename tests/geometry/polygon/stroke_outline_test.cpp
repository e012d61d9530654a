/*
 * Checks the outline that strokeOutline builds around a polyline with a given radius and arc
 * tolerance. The first test uses shapes whose area can be worked out by hand; the second compares
 * random polylines with Clipper and then with a distance test at random points. Both pass the
 * result to expectValid, and rely on outer rings having positive area, holes negative, and a
 * winding number of 1 inside the stroke.
 */
#include "geometry/polygon/stroke_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "base/constants.h"
#include "geometry/polygon/clipper_offset_oracle.h"
#include "geometry/polygon/polygon_check.h"
#include "geometry/polygon/polygon_ops.h"

namespace torlen {
namespace {

TEST(StrokeOutline, PointsSegmentsAndClosedLoops) {
  EXPECT_TRUE(strokeOutline(Polyline{}, 1, 0.01).empty());
  EXPECT_TRUE(strokeOutline(Polyline{{0, 0}, {5, 0}}, 0, 0.01).empty());
  EXPECT_TRUE(strokeOutline(Polyline{{0, 0}, {5, 0}}, -1, 0.01).empty());

  struct Case {
    const char* name;
    Polyline line;
    double area;
    std::size_t rings;
  };
  // Radius 2 throughout. The segment is a 10 x 4 band plus two half discs, 40 + 4 pi. The loop's
  // outside is 14 x 14 with four 2 x 2 corners (16) replaced by quarter discs (4 pi together),
  // less a 6 x 6 hole.
  const Case cases[] = {
      {"point", {{3, 4}}, kPi * 4, 1},
      {"point repeated", {{3, 4}, {3, 4 + 1e-10}}, kPi * 4, 1},
      {"segment", {{0, 0}, {10, 0}}, 40 + kPi * 4, 1},
      // A closed square path: rounded outside corners and a square hole.
      {"square loop", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 14 * 14 - 16 + kPi * 4 - 36, 2},
      {"there and back", {{0, 0}, {10, 0}, {0, 0}}, 40 + kPi * 4, 1},
  };
  for (const Case& c : cases) {
    PolygonSet out = strokeOutline(c.line, 2, 0.001);
    EXPECT_EQ(out.size(), c.rings) << c.name;
    EXPECT_NEAR(polygonsArea(out), c.area, 0.05) << c.name;
    test::expectValid(out, kClipScale, c.name);
    if (!out.empty()) {
      EXPECT_GT(test::ringArea(out[0]), 0) << c.name;
    }
  }
  PolygonSet loop = strokeOutline(Polyline{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 2, 0.001);
  ASSERT_EQ(loop.size(), 2u);
  EXPECT_LT(test::ringArea(loop[1]), 0);
  // (5, 5) lies 5 from the path, so outer ring and hole cancel to 0; (1, 5) lies 1 from the left
  // side, within the band.
  EXPECT_EQ(test::windingOf(loop, {5, 5}), 0);
  EXPECT_EQ(test::windingOf(loop, {1, 5}), 1);
}

// Oracle: Clipper's round-ended open offset of random polylines.
TEST(StrokeOutline, AgreesWithClipperOpenRound) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> coord(0, 20);
  for (int round = 0; round < 15; ++round) {
    Polyline line;
    for (int i = 0; i < 2 + round % 7; ++i) line.push_back({coord(rng), coord(rng)});
    double r = std::array{0.1, 0.7, 2.0}[round % 3];
    double tol = 0.01;
    PolygonSet out = strokeOutline(line, r, tol);
    std::string what = "round " + std::to_string(round);
    test::expectValid(out, kClipScale, what);
    double length = 0;
    for (std::size_t i = 1; i < line.size(); ++i) length += torlen::length(line[i] - line[i - 1]);
    // The rim is at most 2 * length plus a full circle per vertex, and flattening may move it by
    // tol; the leading 2 leaves room for both outlines being flattened.
    double allowance = 2 * (2 * length + 2 * kPi * r * line.size()) * tol + 1e-3;
    EXPECT_NEAR(
        polygonsArea(out),
        test::clipperOffsetArea({line}, r, tol, ClipperLib::jtRound, ClipperLib::etOpenRound),
        allowance)
        << what;
    // Sample points: inside exactly when within r of the polyline.
    for (int k = 0; k < 200; ++k) {
      Vec2 p{coord(rng) * 1.2 - 2, coord(rng) * 1.2 - 2};
      double e = INFINITY;
      for (std::size_t i = 1; i < line.size(); ++i) {
        Vec2 a = line[i - 1], b = line[i], d = b - a;
        // Clamping t measures points beyond a segment's end to the endpoint, which gives the round
        // caps and joins.
        double t = std::clamp(dot(p - a, d) / lengthSquared(d), 0.0, 1.0);
        e = std::min(e, torlen::length(p - (a + t * d)));
      }
      // Near the rim a chord and the true arc may disagree about a point, so it proves nothing.
      if (std::abs(e - r) < 2 * tol) continue;
      EXPECT_EQ(test::windingOf(out, p), e < r ? 1 : 0) << what << " at " << p.x << ", " << p.y;
    }
  }
}

}  // namespace
}  // namespace torlen
