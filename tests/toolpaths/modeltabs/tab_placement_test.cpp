// Oracle: shapely's nearest_points, distance and containment over random outlines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "support/error_text.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/modeltabs/modeltabs_steps.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

Polyline boxRing(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void expectPoints(const std::vector<Vec2>& got, const std::vector<Vec2>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << what << " " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << what << " " << i;
  }
}

TEST(TabPlacement, OrientedRectangles) {
  expectPoints(orientedRect({0, 0}, {1, 0}, 4, 2, 8), {{-2, -2}, {8, -2}, {8, 2}, {-2, 2}},
               "along +x");
  expectPoints(orientedRect({3, 4}, {0, 0}, 4, 2, 8), {{3, 4}, {3, 4}, {3, 4}, {3, 4}},
               "no direction");
  // Along -y, and a negative width that would run clockwise: never clockwise.
  expectPoints(orientedRect({0, 0}, {0, -5}, 2, 0, 3), {{-1, 0}, {-1, -3}, {1, -3}, {1, 0}},
               "along -y");
  EXPECT_GT(polygonArea(orientedRect({0, 0}, {1, 1}, -2, 1, 3)), 0);
}

TEST(TabPlacement, FreeRuns) {
  const std::vector<Polyline> part = {boxRing(0, 0, 20, 10)};
  const std::vector<Polyline> crowded = {boxRing(0, 0, 20, 10), boxRing(8, -1.5, 12, -1.2)};
  const struct {
    const char* what;
    const std::vector<Polyline>& polygons;
    double width, limit, want;
  } cases[] = {
      {"limit at the width: no probing", crowded, 4, 4, 4},
      {"limit below the width", crowded, 4, 2.5, 2.5},
      {"open space", part, 4, 30, 30},
      {"crowded at the first probe, width 4", crowded, 4, 30, 3},
      {"crowded at the first probe, width 1", crowded, 1, 30, 0.5},
      {"width not a number", part, kNaN, 30, 0.001},
      {"width infinite", part, kInf, 30, 0.001},
      {"width 0", part, 0, 30, 0.001},
      {"limit not a number", part, 4, kNaN, 30},
      {"limit infinite", part, 4, kInf, 30},
      // Once the probe is farther out than the outlines span, nothing can crowd it.
      {"huge limit in open space", part, 4, 1e300, 1e300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(freeRun(c.polygons, {10, 0}, {0, -1}, c.width, c.limit), c.want) << c.what;
  }
  // A longer run between two outlines stops where the other one comes closer than 0.7 of it.
  EXPECT_EQ(freeRun(std::vector<Polyline>{boxRing(0, 0, 20, 10), boxRing(0, -30, 20, -20)}, {10, 0},
                    {0, -2}, 2, 30),
            11.5);
  EXPECT_EQ(distToPolygons({}, {1, 1}), kInf);
  EXPECT_EQ(distToPolygons(std::vector<Polyline>{{{3, 4}}}, {0, 0}), 5);
}

TEST(TabPlacement, NormalsPointOutOfTheOutline) {
  Polyline square = boxRing(0, 0, 10, 10);
  Polyline clockwise(square.rbegin(), square.rend());
  for (const Polyline& ring : {square, clockwise}) {
    OutlineHit below = nearestOutlinePoint(std::vector<Polyline>{ring}, {4, -3});
    EXPECT_TRUE(below.found);
    EXPECT_EQ(below.point.x, 4);
    EXPECT_EQ(below.point.y, 0);
    EXPECT_EQ(below.distance, 3);
    EXPECT_EQ(below.normal.x, 0);
    EXPECT_EQ(below.normal.y, -1);
    OutlineHit inside = nearestOutlinePoint(std::vector<Polyline>{ring}, {9, 5});
    EXPECT_EQ(inside.normal.x, 1);
    EXPECT_EQ(inside.normal.y, 0);
  }
  EXPECT_FALSE(nearestOutlinePoint({}, {0, 0}).found);
  EXPECT_EQ(nearestOutlinePoint({}, {0, 0}).distance, kInf);
  EXPECT_EQ(outwardNormal(square, {0, 0}, {0, 0}).x, 0);
}

// Reads "P x y ..." rings and per query "Q x y  px py nx ny dist" (ours); prints per query the
// largest difference of the nearest point and distance, and whether the point 1e-3 along the
// normal lies outside the ring that holds the point (1) and, away from corners, 1e-3 back
// inside it (1); then the rings that no larger ring holds by their first point, and ours.
constexpr const char* kPlacementScript = R"(
import sys
from shapely.geometry import Polygon, Point, LinearRing
from shapely.ops import nearest_points
rings, queries, outer = [], [], []
for line in open(sys.argv[1]):
    w = line.split()
    v = [float(x) for x in w[1:]]
    if w[0] == 'P': rings.append(list(zip(v[0::2], v[1::2])))
    elif w[0] == 'Q': queries.append(v)
    elif w[0] == 'O': outer = [int(x) for x in w[1:]]
lines = [LinearRing(r) for r in rings]
for q in queries:
    p = Point(q[0], q[1])
    best = min(lines, key=lambda l: l.distance(p))
    near = nearest_points(best, p)[0]
    dp = max(abs(near.x - q[2]), abs(near.y - q[3]))
    dd = abs(best.distance(p) - q[6])
    poly = Polygon(best.coords)
    out = Point(q[2] + 1e-3 * q[4], q[3] + 1e-3 * q[5])
    back = Point(q[2] - 1e-3 * q[4], q[3] - 1e-3 * q[5])
    # At a sharp corner a step back along the normal may leave the ring.
    corner = min(Point(c).distance(near) for c in best.coords) < 0.01
    print('%.3g %.3g %d %d' % (dp, dd, not poly.contains(out), corner or poly.contains(back)))
areas = [abs(Polygon(r).area) for r in rings]
held = [any(areas[j] > areas[i] and Polygon(rings[j]).contains(Point(rings[i][0]))
            for j in range(len(rings)) if j != i) for i in range(len(rings))]
print(' '.join(str(i) for i in range(len(rings)) if not held[i]))
print(' '.join(str(i) for i in outer))
)";

// A star-shaped ring round c with n points at radii between r0 and r1, either way round.
Polyline starRing(std::mt19937& rng, Vec2 c, double r0, double r1, int n, bool clockwise) {
  std::uniform_real_distribution<double> radius(r0, r1);
  Polyline ring;
  for (int i = 0; i < n; ++i) {
    double a = (clockwise ? -1 : 1) * kTwoPi * i / n;
    ring.push_back(pointOnCircle(c, radius(rng), a));
  }
  return ring;
}

TEST(TabPlacement, NearestPointsDistancesAndOuterOutlinesAgainstShapely) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(-40, 40);
  std::vector<Polyline> rings = {
      starRing(rng, {-15, 0}, 8, 14, 17, false), starRing(rng, {-15, 0}, 2, 4, 9, true),
      starRing(rng, {-15, 0}, 0.5, 1, 6, false), starRing(rng, {20, 5}, 6, 9, 23, true),
      starRing(rng, {20, 25}, 3, 5, 11, false),  starRing(rng, {19, 5}, 1, 2, 7, true)};
  std::ostringstream in;
  in.precision(17);
  for (const Polyline& r : rings) in << test::ringLine("P", r);
  std::vector<Polyline> outer = outerPolygons(rings);
  in << "O";
  for (const Polyline& o : outer)
    in << ' ' << std::find(rings.begin(), rings.end(), o) - rings.begin();
  in << '\n';
  for (int i = 0; i < 60; ++i) {
    Vec2 p{any(rng), any(rng)};
    OutlineHit hit = nearestOutlinePoint(rings, p);
    ASSERT_TRUE(hit.found);
    EXPECT_NEAR(hit.distance, distToPolygons(rings, p), 1e-12);
    in << "Q " << p.x << ' ' << p.y << ' ' << hit.point.x << ' ' << hit.point.y << ' '
       << hit.normal.x << ' ' << hit.normal.y << ' ' << hit.distance << '\n';
  }
  std::istringstream out(test::runPythonOracle(kPlacementScript, in.str()));
  for (int i = 0; i < 60; ++i) {
    double dp = 0, dd = 0;
    int outside = 0, inside = 0;
    out >> dp >> dd >> outside >> inside;
    EXPECT_LE(dp, 1e-9) << i;
    EXPECT_LE(dd, 1e-9) << i;
    EXPECT_EQ(outside, 1) << i;
    EXPECT_EQ(inside, 1) << i;
  }
  std::string want, ours;
  std::getline(out >> std::ws, want);
  std::getline(out, ours);
  EXPECT_EQ(ours, want);
  EXPECT_EQ(want, "0 3 4");
}

TEST(TabPlacement, AutomaticPlacement) {
  // Four tabs on a 100 x 50 rectangle: near 37.5, 112.5, 187.5 and 262.5 along it, at the
  // nearest candidate with a full run (the earlier of two as near).
  const std::vector<Polyline> part = {boxRing(0, 0, 100, 50)};
  std::vector<TabSite> sites = autoPlaceTabs(part, 4, 5, 30);
  ASSERT_EQ(sites.size(), 4u);
  const TabSite want[] = {{{35.9375, 0}, {0, -1}},
                          {{100, 10.9375}, {1, 0}},
                          {{64.0625, 50}, {0, 1}},
                          {{0, 39.0625}, {-1, 0}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(sites[i].point.x, want[i].point.x, 1e-9) << i;
    EXPECT_NEAR(sites[i].point.y, want[i].point.y, 1e-9) << i;
    EXPECT_EQ(sites[i].direction.x, want[i].direction.x) << i;
    EXPECT_EQ(sites[i].direction.y, want[i].direction.y) << i;
  }
  // Near a corner the root's sides are not both inside the part.
  EXPECT_EQ(tabFreeLength(part, {1, 0}, {0, -1}, 5, 30), 0.001);
  EXPECT_EQ(tabFreeLength(part, {50, 0}, {0, -1}, 5, 30), 30);

  // Another part just below the first target: the tab moves along to where it runs free.
  std::vector<Polyline> crowded = part;
  crowded.push_back(boxRing(30, -8, 45, -6));
  TabSite moved = autoPlaceTabs(crowded, 4, 5, 30)[0];
  EXPECT_EQ(moved.point.y, 0);
  EXPECT_TRUE(moved.point.x < 22.2 || moved.point.x > 52.8) << moved.point.x;
  EXPECT_EQ(tabFreeLength(crowded, moved.point, moved.direction, 5, 30), 30);
  // A hole inside the part is no outline to place on.
  std::vector<Polyline> holed = part;
  holed.push_back({{40, 20}, {40, 30}, {60, 30}, {60, 20}});
  EXPECT_EQ(autoPlaceTabs(holed, 4, 5, 30).size(), 4u);
  EXPECT_EQ(outerPolygons(holed).size(), 1u);

  EXPECT_TRUE(autoPlaceTabs(part, 0, 5, 30).empty());
  EXPECT_TRUE(autoPlaceTabs(part, 4, kNaN, 30).empty());
  EXPECT_TRUE(autoPlaceTabs(part, 4, kInf, 30).empty());
  EXPECT_TRUE(autoPlaceTabs(std::vector<Polyline>{{{1, 1}, {1, 1}, {1, 1}}}, 4, 5, 30).empty());
  EXPECT_EQ(autoPlaceTabs(part, 3, 5, kNaN).size(), 3u);
  EXPECT_EQ(test::valueErrorOf([&] { autoPlaceTabs(part, 10001, 5, 30); }),
            "Tabs: more than 10000 tabs on one loop");
  EXPECT_EQ(autoPlaceTabs(part, 10000, 0.01, 0.5).size(), 10000u);
}

}  // namespace
}  // namespace torlen
