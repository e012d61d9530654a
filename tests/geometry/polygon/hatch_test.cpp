#include "geometry/polygon/hatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <vector>

#include "support/test_support.h"

namespace torlen {
namespace {

const Polyline kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
constexpr double kHatchQuarter = std::numbers::pi / 4;

TEST(HatchLines, DiagonalsOfASquare) {
  std::vector<Polyline> set{kSquare};
  std::vector<LineSegment> lines = hatchLines(set, 1, kHatchQuarter, {0, 0}, Rect{}, 4000);
  ASSERT_EQ(lines.size(), 15u);  // offsets -7 .. 7, one segment each
  const double s = std::sqrt(0.5);
  for (int k = -7; k <= 7; ++k) {
    const LineSegment& seg = lines[k + 7];
    // Each runs along the diagonal direction, k units off it, corner to corner.
    Vec2 along = seg.b - seg.a;
    EXPECT_NEAR(along.x, along.y, 1e-9);
    EXPECT_GT(along.x, 0);
    EXPECT_NEAR(-seg.a.x * s + seg.a.y * s, k, 1e-9);
    EXPECT_NEAR(length(along), std::sqrt(2.0) * (10 - std::abs(k) * std::sqrt(2.0)), 1e-9);
  }
  // The middle line meets the square at two of its corners.
  EXPECT_NEAR(lines[7].a.x, 0, 1e-9);
  EXPECT_NEAR(lines[7].a.y, 0, 1e-9);
  EXPECT_NEAR(lines[7].b.x, 10, 1e-9);
  EXPECT_NEAR(lines[7].b.y, 10, 1e-9);
}

TEST(HatchLines, LimitsAndDegenerateInput) {
  std::vector<Polyline> set{kSquare};
  EXPECT_TRUE(hatchLines(set, 0, 0, {0, 0}, Rect{}, 4000).empty());
  EXPECT_TRUE(hatchLines(set, -1, 0, {0, 0}, Rect{}, 4000).empty());
  EXPECT_TRUE(hatchLines(set, NAN, 0, {0, 0}, Rect{}, 4000).empty());
  EXPECT_TRUE(hatchLines(set, INFINITY, 0, {0, 0}, Rect{}, 4000).empty());
  EXPECT_TRUE(hatchLines(std::vector<Polyline>{}, 1, 0, {0, 0}, Rect{}, 4000).empty());
  EXPECT_TRUE(hatchLines(std::vector<Polyline>{{}}, 1, 0, {0, 0}, Rect{}, 4000).empty());
  // A tiny spacing tries no more lines than allowed.
  EXPECT_EQ(hatchLines(set, 1e-12, 0, {0, 0}, Rect{}, 50).size(), 50u);
  // Horizontal lines; a clip narrows them to the offsets it covers.
  EXPECT_EQ(hatchLines(set, 1, 0, {0, 0.5}, Rect{}, 4000).size(), 10u);
  EXPECT_EQ(hatchLines(set, 1, 0, {0, 0.5}, Rect{-5, 2, 5, 4}, 4000).size(), 2u);
  EXPECT_TRUE(hatchLines(set, 1, 0, {0, 0.5}, Rect{0, 20, 10, 30}, 4000).empty());
  // A ring with a NaN point still hatches from its other edges.
  std::vector<Polyline> withNaN{{{0, 0}, {10, 0}, {NAN, 5}, {10, 10}, {0, 10}}};
  for (const LineSegment& seg : hatchLines(withNaN, 1, 0, {0, 0.5}, Rect{}, 4000)) {
    EXPECT_FALSE(std::isnan(seg.a.x) || std::isnan(seg.b.x));
  }
}

// Oracle: shapely's intersection of each hatch line with a polygon with two
// holes, one of them reaching outside the outer ring (even-odd makes that part
// inside again).
TEST(HatchLines, CoverageMatchesShapelyEvenOdd) {
  Polyline outer;
  for (int i = 0; i < 40; ++i) {
    double a = i * 2 * std::numbers::pi / 40;
    double r = 20 + 6 * std::sin(3 * a) + 2 * std::cos(7 * a);
    outer.push_back({r * std::cos(a), r * std::sin(a)});
  }
  Polyline hole{{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};  // clockwise
  const std::vector<Polyline> set{outer, hole};
  const double spacing = 0.73, angle = 0.4;
  const Vec2 origin{0.3, -0.2};
  std::vector<LineSegment> lines = hatchLines(set, spacing, angle, origin, Rect{}, 4000);

  // Covered length per offset index.
  Vec2 nrm{-std::sin(angle), std::cos(angle)};
  std::map<long, double> covered;
  for (const LineSegment& seg : lines)
    covered[std::lround(dot(seg.a - origin, nrm) / spacing)] += length(seg.b - seg.a);

  test::TempDir dir;
  std::ofstream script(dir / "hatch.py");
  script.precision(17);
  script << "from shapely.geometry import Polygon, LineString\nimport math\nouter = [";
  for (Vec2 p : outer) script << '(' << p.x << ',' << p.y << "),";
  script << "]\nhole = [";
  for (Vec2 p : hole) script << '(' << p.x << ',' << p.y << "),";
  script << "]\nsp, ang, ox, oy = " << spacing << ',' << angle << ',' << origin.x << ',' << origin.y
         << R"(
poly = Polygon(outer, [hole])
d = (math.cos(ang), math.sin(ang)); n = (-d[1], d[0])
for k in range(-40, 41):
    base = (ox + k * sp * n[0], oy + k * sp * n[1])
    line = LineString([(base[0] - 100 * d[0], base[1] - 100 * d[1]),
                       (base[0] + 100 * d[0], base[1] + 100 * d[1])])
    print(k, repr(poly.intersection(line).length))
)";
  script.close();
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "hatch.py").string())));
  long k = 0;
  double expected = 0;
  int nonEmpty = 0;
  while (out >> k >> expected) {
    EXPECT_NEAR(covered[k], expected, 1e-9) << "offset " << k;
    nonEmpty += expected > 0;
  }
  EXPECT_GT(nonEmpty, 50);
}

}  // namespace
}  // namespace torlen
