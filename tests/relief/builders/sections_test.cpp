// Oracle: the section formulas of a circle and an arch; shapely's distance from points to the
// rail.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/builders/builders_steps.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

// An arch of radius r from (x0 - r, y0) to (x0 + r, y0), bulging up, or down when flipped.
Path sectionArch(double x0, double y0, double r, bool down) {
  Path p = newPath(false);
  addVertex(p, {x0 - r, y0});
  arcTo(p, {x0 + r, y0}, down ? 1.0 : -1.0);  // a half turn; clockwise from the left goes up
  return p;
}

TEST(SectionProfile, CircleAndArchesAgainstTheirFormulas) {
  const double r = 5;
  const std::int64_t n = 512;
  struct Case {
    Path path;
    double sign;  // the arch's side of its chord
    double lift;  // the closed circle is measured from its lowest point
  };
  const Case cases[] = {{test::builderCircle({3, 7}, r), 1, r},
                        {sectionArch(3, 7, r, false), 1, 0},
                        {sectionArch(3, 7, r, true), -1, 0}};
  for (const Case& k : cases) {
    const SectionProfile s = sectionProfile(k.path, n);
    EXPECT_NEAR(s.width, 2 * r, 1e-9);
    ASSERT_EQ(s.samples.size(), static_cast<std::size_t>(n));
    double top = 0;
    for (std::int64_t j = 0; j < n; ++j) {
      const double x = -r + (static_cast<double>(j) + 0.5) / n * 2 * r;
      const double want = k.lift + k.sign * std::sqrt(r * r - x * x);
      // Within the flattening tolerance, widened where the edge of the circle is steep.
      const double slope = std::abs(x) / std::sqrt(r * r - x * x);
      EXPECT_NEAR(s.samples[static_cast<std::size_t>(j)], want, 0.011 + 0.011 * slope) << j;
      top = std::max(top, want);
    }
    EXPECT_NEAR(s.maxHeight, top, 0.011);
  }
  EXPECT_EQ(sectionProfile(sectionArch(0, 0, 2, true), 64).maxHeight, 0);
}

TEST(SectionProfile, FlatNarrowAndEmptySections) {
  const SectionProfile flat = sectionProfile(test::builderPolyline({{0, 1}, {4, 1}}, false), 8);
  EXPECT_EQ(flat.width, 4);
  EXPECT_EQ(flat.samples, std::vector<double>(8, 0.0));
  EXPECT_EQ(flat.maxHeight, 0);
  const SectionProfile upright = sectionProfile(test::builderPolyline({{2, 0}, {2, 5}}, false), 8);
  EXPECT_EQ(upright.width, 0);
  EXPECT_EQ(upright.samples, std::vector<double>(8, 0.0));
  EXPECT_EQ(upright.maxHeight, 0);
  const SectionProfile none = sectionProfile(Path{}, 8);
  EXPECT_TRUE(none.samples.empty());
  EXPECT_EQ(none.width, 0);
  // A tent over a sloping chord is measured from the chord.
  const SectionProfile tent =
      sectionProfile(test::builderPolyline({{0, 0}, {2, 4}, {4, 2}}, false), 4);
  EXPECT_NEAR(tent.samples[0], 1 - 0.25, 1e-12);
  EXPECT_NEAR(tent.samples[1], 3 - 0.75, 1e-12);
  EXPECT_NEAR(tent.samples[3], 2.5 - 1.75, 1e-12);
  EXPECT_EQ(sectionSize(test::builderPolyline({{0, 0}, {2, 4}, {4, 2}}, false)).first, 4);
}

TEST(SampleProfile, EndsAndBetween) {
  const std::vector<double> s = {1, 3, 7};
  EXPECT_EQ(sampleProfile(s, 0), 1);
  EXPECT_EQ(sampleProfile(s, 1), 7);
  EXPECT_EQ(sampleProfile(s, 0.5), 3);
  EXPECT_DOUBLE_EQ(sampleProfile(s, 2.0 / 3), 5);
  EXPECT_EQ(sampleProfile(s, -4), 1);
  EXPECT_EQ(sampleProfile(s, std::nan("")), 1);
  EXPECT_EQ(sampleProfile({}, 0.3), 0);
}

constexpr const char* kRailOracle = R"(
import sys, json
from shapely.geometry import LineString, LinearRing, Point
c = json.load(open(sys.argv[1]))
line = LinearRing(c['rail']) if c['closed'] else LineString(c['rail'])
print(json.dumps([line.distance(Point(p)) for p in c['points']]))
)";

TEST(RailDistance, EqualsTheDistanceToTheRail) {
  const Polyline open = {{0, 0}, {10, 1}, {14, 9}, {6, 12}, {7, 4}, {-3, 5}};
  const Polyline closed = {{0, 0}, {20, 0}, {25, 10}, {8, 6}, {0, 15}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-8, 30);
  std::uniform_real_distribution<double> y(-8, 20);
  for (const auto& [rail, isClosed] : {std::pair{open, false}, std::pair{closed, true}}) {
    const RailIndex index = newRailIndex(rail, isClosed, false, 0.25, false);
    std::vector<Vec2> points(10000);
    for (Vec2& p : points) p = {x(rng), y(rng)};
    const nlohmann::json want =
        test::runBuilderOracle(kRailOracle, {{"rail", test::pointsJson(rail)},
                                             {"closed", isClosed},
                                             {"points", test::pointsJson(points)}});
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_NEAR(railDistance(index, points[i]), want[i].get<double>(), 1e-9) << i;
    }
  }
}

TEST(RailDistance, SharpCornersMeasureToTheFartherEdgeLine) {
  // A left turn of 90 degrees at (10, 0): in along +X, out along +Y.
  const Polyline rail = {{0, 0}, {10, 0}, {10, 10}};
  const RailIndex sharp = newRailIndex(rail, false, true, 0.5, false);
  const RailIndex round = newRailIndex(rail, false, false, 0.5, false);
  for (double h : {0.5, 2.0, 3.5}) {
    EXPECT_NEAR(railDistance(sharp, {10 + h, -h}), h, 1e-12);
    EXPECT_NEAR(railDistance(round, {10 + h, -h}), h * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(railDistance(sharp, {10 + h, -0.5 * h}), h, 1e-12);
    EXPECT_NEAR(railDistance(sharp, {5, -h}), h, 1e-12);  // beside an edge: the plain distance
  }
  // Turns of 5 and 170 degrees are no corners.
  for (double turn : {5.0, 170.0}) {
    const double a = turn * kPi / 180;
    const Polyline bent = {{0, 0}, {10, 0}, {10 + 10 * std::cos(a), 10 * std::sin(a)}};
    const RailIndex index = newRailIndex(bent, false, true, 0.5, false);
    EXPECT_FALSE(railCorner(index, 1).corner) << turn;
    const Vec2 q = {10 + 2 * std::cos(a / 2 - kPi / 2), 2 * std::sin(a / 2 - kPi / 2)};
    EXPECT_NEAR(railDistance(index, q), 2, 1e-12) << turn;
  }
  const RailCorner c = railCorner(sharp, 1);
  EXPECT_TRUE(c.corner);
  EXPECT_NEAR(c.in.x, 1, 1e-15);
  EXPECT_NEAR(c.out.y, 1, 1e-15);
  EXPECT_FALSE(railCorner(sharp, 0).corner);
  EXPECT_FALSE(railCorner(sharp, 2).corner);
}

TEST(RailParameter, OutAndBackGiveTheSameValue) {
  const Polyline rail = {{0, 0}, {10, 0}, {10, 10}, {30, 10}};
  const RailIndex index = newRailIndex(rail, false, false, 0.5, true);
  EXPECT_DOUBLE_EQ(index.total, 40);
  struct Case {
    Vec2 q;
    double want;
  };
  // Beside each segment on both of its sides, so that the forward segment and its copy on the
  // way back are equally near.
  for (const Case& k :
       {Case{{4, 1}, 0.1}, Case{{4, -1}, 0.1}, Case{{9, 7}, 0.425}, Case{{11, 7}, 0.425},
        Case{{20, 9}, 0.75}, Case{{20, 11}, 0.75}, Case{{-5, 0}, 0}, Case{{35, 10}, 1}}) {
    EXPECT_NEAR(railParameter(index, k.q), k.want, 1e-12) << k.q.x << " " << k.q.y;
  }
  // The nearest segment is named by its forward number, whichever copy the index met first.
  for (const Vec2 q : {Vec2{4, 1}, Vec2{4, -1}, Vec2{9, 7}, Vec2{21, 10.5}}) {
    const GridHit hit = railNearest(index, q);
    EXPECT_LT(hit.edge, 3);
    const auto [a, b] = gridSegment(index.grid, hit.edge);
    EXPECT_EQ(a, rail[static_cast<std::size_t>(hit.edge)]);
    EXPECT_EQ(b, rail[static_cast<std::size_t>(hit.edge) + 1]);
  }
  // The geometry's own tie rule: of a segment and its copy, equally near, the lower number.
  const Polyline ring = {{0, 0}, {8, 0}, {8, 4}, {8, 0}};
  const SegmentGrid grid = buildSegmentGrid(std::span<const Polyline>(&ring, 1), 1);
  EXPECT_EQ(gridNearestAny(grid, {9, 2}).edge, 1);
  // A closed rail: the closing segment runs from the last vertex back to the first.
  const RailIndex square =
      newRailIndex({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, false, 0.5, true);
  EXPECT_NEAR(railParameter(square, {-1, 5}), 0.875, 1e-12);
  EXPECT_NEAR(railParameter(square, {5, 11}), 0.625, 1e-12);
}

TEST(PathsToJson, WritesEveryPathInOrder) {
  Path arc = newPath(false);
  addVertex(arc, {0, 0});
  arcTo(arc, {1, 0}, 0.5);
  Path curve = newPath(true);
  addVertex(curve, {2, 2});
  bezierTo(curve, {3, 2}, {3, 3}, {2, 3});
  const std::vector<Path> paths = {arc, curve};
  EXPECT_EQ(pathsToJson(paths).dump(),
            R"([{"closed":false,"v":[{"x":0.0,"y":0.0,"b":0.5},{"x":1.0,"y":0.0}]},)"
            R"({"closed":true,"v":[{"x":2.0,"y":2.0,"c1x":3.0,"c1y":2.0,"c2x":3.0,"c2y":3.0},)"
            R"({"x":2.0,"y":3.0}]}])");
  EXPECT_EQ(pathsToJson({}).dump(), "[]");
}

}  // namespace
}  // namespace torlen
