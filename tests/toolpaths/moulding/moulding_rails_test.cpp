// Moulding rails. Oracle: shapely's buffer (closed rails) and offset_curve (open rails), with
// mitre joins where cornerIsSharp says sharp and round joins elsewhere, compared by the Hausdorff
// distance of 4000 points along each.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/moulding/moulding.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// Input lines: "closed|open mitre|round u x y x y ..." (the rail) then "x y x y ..." (the loop
// to compare). Prints the Hausdorff distance per case.
constexpr const char* kRailScript = R"(
import sys
from shapely.geometry import Polygon, LineString
def hausdorff(a, b):
    a, b = LineString(a.coords), LineString(b.coords)
    def one(p, q):
        return max(q.distance(p.interpolate(t)) for t in [i * p.length / 4000 for i in range(4001)])
    return max(one(a, b), one(b, a))
lines = [l for l in open(sys.argv[1]).read().split('\n') if l.strip()]
for i in range(0, len(lines), 2):
    head = lines[i].split()
    kind, join, u = head[0], head[1], float(head[2])
    xy = list(map(float, head[3:]))
    pts = [(xy[k], xy[k + 1]) for k in range(0, len(xy), 2)]
    js = 2 if join == 'mitre' else 1
    if kind == 'closed':
        ring = Polygon(pts)
        ref = ring.buffer(u, join_style=js, mitre_limit=4.0, resolution=64).exterior
    else:
        ref = LineString(pts).parallel_offset(u, 'right', join_style=js, mitre_limit=4.0,
                                              resolution=64)
    q = list(map(float, lines[i + 1].split()))
    got = LineString([(q[k], q[k + 1]) for k in range(0, len(q), 2)])
    if kind == 'closed':
        got = Polygon(got.coords).exterior
    print('%.9f' % hausdorff(got, ref))
)";

std::string railNumbers(const Polyline& points) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : points) out << p.x << ' ' << p.y << ' ';
  return out.str();
}

TEST(MouldingRails, CornersOfRectangleLAndShallowTurn) {
  // A rectangle drawn clockwise: every corner is outside.
  Path rect = pathFromPoints(std::vector<Vec2>{{0, 0}, {0, 20}, {30, 20}, {30, 0}}, true);
  std::vector<SweepRailCorner> corners = railCorners(rect);
  ASSERT_EQ(corners.size(), 4u);
  for (const SweepRailCorner& c : corners) EXPECT_FALSE(c.inside);
  // An open L turning right is an inside corner, turning left an outside one.
  Path right = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, -10}}, false);
  Path left = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, false);
  ASSERT_EQ(railCorners(right).size(), 1u);
  EXPECT_TRUE(railCorners(right)[0].inside);
  ASSERT_EQ(railCorners(left).size(), 1u);
  EXPECT_FALSE(railCorners(left)[0].inside);
  const double a = 2 * kPi / 180;
  Path shallow = pathFromPoints(
      std::vector<Vec2>{{0, 0}, {10, 0}, {10 + 10 * std::cos(a), 10 * std::sin(a)}}, false);
  EXPECT_TRUE(railCorners(shallow).empty());
  // A picked corner is found within 0.01 of its position.
  MouldingParams params;
  params.corners.push_back({10, 0, true});
  EXPECT_TRUE(cornerIsSharp(params, {10.009, 0}));
  EXPECT_FALSE(cornerIsSharp(params, {10.011, 0}));
}

TEST(MouldingRails, PassLoopsMatchShapely) {
  struct RailCase {
    Path rail;
    bool sharp;
    double u;
  };
  Path rectCw = pathFromPoints(std::vector<Vec2>{{0, 0}, {0, 20}, {30, 20}, {30, 0}}, true);
  Path lShape = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}, {20, 15}, {35, 15}}, false);
  // Turning left only: outside corners, where a round join rolls about the rail's corner.
  Path lLeft = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}, {20, 15}}, false);
  std::vector<RailCase> cases{{rectCw, true, 3}, {rectCw, false, 3}, {rectCw, true, 8},
                              {lShape, true, 4}, {lShape, true, 9},  {lLeft, false, 4}};
  std::string input;
  std::vector<std::size_t> counts;
  for (const RailCase& c : cases) {
    MouldingParams params;
    params.sharpCorners = c.sharp;
    MouldingRail rail = prepareMouldingRail(c.rail, 0.01, 10, params);
    std::vector<Polyline> loops = railPassLoops(rail, c.u, 0.01);
    ASSERT_EQ(loops.size(), 1u);
    if (c.rail.closed) {
      // Back in the rail's own (clockwise) direction.
      EXPECT_FALSE(isCounterClockwise(loops[0]));
    }
    input += std::string(c.rail.closed ? "closed " : "open ") + (c.sharp ? "mitre " : "round ") +
             test::fullPrecision(c.u) + " " + railNumbers(rail.points) + "\n" +
             railNumbers(loops[0]) + "\n";
  }
  std::istringstream out(test::runPythonOracle(kRailScript, input));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    double d = 1;
    out >> d;
    EXPECT_LT(d, 0.02) << "case " << i;
  }
}

}  // namespace
}  // namespace torlen
