// Oracle: shapely's containment, which decides which outer each hole belongs to.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "geometry/polygon/polygon.h"
#include "support/test_support.h"
#include "toolpaths/generators/generators.h"

namespace torlen {
namespace {

// The winding carries the meaning: counter-clockwise rings have positive area and act as outers,
// clockwise ones as holes. Reversing also changes the first point, to (x0, y1), which is the point
// the script below tests for containment.
Polyline rect(double x0, double y0, double x1, double y1, bool ccw) {
  Polyline r = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (!ccw) std::reverse(r.begin(), r.end());
  return r;
}

TEST(GroupIslands, HolesJoinTheSmallestOuterAroundThem) {
  // Nested outers (a frame with an inner part), a lone part, and holes in each, one in none.
  PolygonSet polys = {
      rect(0, 0, 100, 100, true),       // 0 outer
      rect(10, 10, 90, 90, false),      // 1 hole of 0
      rect(20, 20, 80, 80, true),       // 2 outer inside the hole
      rect(30, 30, 40, 40, false),      // 3 hole of 2 (also inside 0)
      rect(200, 0, 250, 50, true),      // 4 lone outer
      rect(210, 10, 220, 20, false),    // 5 hole of 4
      rect(500, 500, 510, 510, false),  // 6 inside no outer
  };
  // shapely: for every hole, the index of the smallest outer containing its first point.
  test::TempDir dir;
  {
    // The inner scope closes this stream, so the file is complete before the script reads it.
    std::ofstream f(dir / "polys.txt");
    for (const Polyline& p : polys) {
      for (Vec2 v : p) f << v.x << ' ' << v.y << ' ';
      f << '\n';
    }
    std::ofstream(dir / "owner.py") << R"(
import sys
from shapely.geometry import Polygon, Point
polys = []
for line in open(sys.argv[1]):
    w = list(map(float, line.split()))
    polys.append([(w[i], w[i + 1]) for i in range(0, len(w), 2)])
def area(p): return Polygon(p).area if Polygon(p).exterior.is_ccw else -Polygon(p).area
outers = [i for i, p in enumerate(polys) if area(p) > 0]
for i, p in enumerate(polys):
    if i in outers: continue
    inside = [o for o in outers if Polygon(polys[o]).contains(Point(p[0]))]
    owner = min(inside, key=lambda o: abs(area(polys[o]))) if inside else outers[0]
    print(i, owner)
)";
  }
  std::istringstream owners(test::runOrFail(std::string(test::kSystemPython) + " " +
                                            test::shellQuote((dir / "owner.py").string()) + " " +
                                            test::shellQuote((dir / "polys.txt").string())));
  // Hole 3 is the telling case: its first point (30, 40) lies in outers 0 and 2, with areas 10000
  // and 3600, and the smaller one must win. Hole 6 lies in no outer and falls to the first, outer
  // 0.
  std::vector<PolygonSet> islands = groupIslands(polys);
  ASSERT_EQ(islands.size(), 3u);
  EXPECT_EQ(islands[0][0], polys[0]);
  EXPECT_EQ(islands[1][0], polys[2]);
  EXPECT_EQ(islands[2][0], polys[4]);
  // Maps an index in polys to an index in islands, which follow the input order of their outers.
  // The -1 entries are holes and own no island.
  const int islandOfOuter[] = {0, -1, 1, -1, 2};
  int hole = 0, owner = 0, checked = 0;
  while (owners >> hole >> owner) {
    const PolygonSet& island = islands[islandOfOuter[owner]];
    // The search starts at the second entry because the first is the outer itself.
    EXPECT_NE(std::find(island.begin() + 1, island.end(), polys[hole]), island.end())
        << "hole " << hole;
    ++checked;
  }
  // The count shows that all four holes were compared; without it, a script that printed nothing
  // would pass.
  EXPECT_EQ(checked, 4);
  // One outer: everything in input order.
  PolygonSet one = {rect(0, 0, 10, 10, false), rect(-5, -5, 20, 20, true)};
  // With a single outer the set comes back untouched, so here the first entry is the hole and not
  // the outer.
  auto single = groupIslands(one);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], one);
  EXPECT_TRUE(groupIslands({}).empty());
}

TEST(OrderIslands, NearestFirstOnlyWithAreaFirst) {
  PolygonSet polys = {rect(100, 0, 110, 10, true), rect(0, 0, 10, 10, true)};
  CutOrderOptions opts;
  // The square at the origin is listed second but lies nearest to the start point, so it must come
  // out first. The default options already have areaFirst on.
  auto ordered = orderIslands(polys, opts, {0, 0});
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0][0], polys[1]);
  opts.areaFirst = false;
  auto together = orderIslands(polys, opts, {0, 0});
  // Without areaFirst nothing is split or sorted: one group holds the polygons in input order.
  ASSERT_EQ(together.size(), 1u);
  EXPECT_EQ(together[0], polys);
}

TEST(ClosedPathsToPolygons, KeepsClosedPathsAsHolesOfEachOther) {
  auto square = [](double a, double b) {
    Polyline pts = {{a, a}, {b, a}, {b, b}, {a, b}};
    return pathFromPoints(pts, true);
  };
  Path open = square(50, 60);
  open.closed = false;
  Polyline twoPoints = {{0, 0}, {5, 5}};
  Path two = pathFromPoints(twoPoints, true);
  std::vector<Path> paths = {square(0, 10), square(2, 8), open, two};
  PolygonSet out = closedPathsToPolygons(paths, 0.01);
  ASSERT_EQ(out.size(), 2u);
  double total = 0;
  for (const Polyline& p : out) total += polygonArea(p);
  // Both squares go in with the same winding. The signed areas sum to 64 only if the inner one is
  // turned into a hole; otherwise the sum would be 136. The open path and the two-point path are
  // dropped.
  EXPECT_NEAR(total, 100 - 36, 1e-6);
}

}  // namespace
}  // namespace torlen
