// Oracles: LinuxCNC's rs274 reads every helix as G-code; shapely measures the clearance of links.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "support/test_support.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The context keeps a bare pointer to tp, so the toolpath must outlive it. The angle is turned
// into a slope, the drop per unit of travel: 5 degrees gives about 0.0875. Fields not set here
// keep their defaults.
EntryContext helixContext(Toolpath& tp, double entryZ, double cutZ, double angleDegrees) {
  EntryContext ctx;
  ctx.toolpath = &tp;
  ctx.entryZ = entryZ;
  ctx.cutZ = cutZ;
  ctx.slope = std::tan(angleDegrees * std::numbers::pi / 180);
  ctx.arcDirection = 1;
  ctx.plungeFeed = 300;
  ctx.safeZ = 5;
  ctx.feedRate = 1000;
  return ctx;
}

TEST(HelixEntry, HalfTurnsAtTheSlopeThenOneTurnAtDepth) {
  ToolPtr tool = newTool("6 mm", tkEndMill, 6);
  double radius = 2, angle = 5;
  // Half a circle of radius 2 is about 6.283 long, so at 5 degrees it drops about 0.55. The
  // descents below are whole multiples of this drop, so no half turn is shortened.
  double halfTurnDrop = std::numbers::pi * radius * std::tan(angle * std::numbers::pi / 180);
  struct Case {
    double entryZ;
    std::size_t descending, level;
  };
  // The first case drops from halfTurnDrop - 1 to -1, exactly one half turn. The zero counts of
  // the second send it to the else branch below, where the expected counts stand.
  for (const Case& c : {Case{halfTurnDrop - 1, 1, 3}, Case{1, 0, 0}}) {
    ToolpathPtr tp = newToolpath("helix", "Pocket", tool);
    EntryContext ctx = helixContext(*tp, c.entryZ, -1, angle);
    if (c.entryZ == 1) ctx.cutZ = 1 - 5 * halfTurnDrop;  // five half turns, ends west
    helixEntry({10, 10}, radius, ctx);
    std::size_t arcs = 0, descending = 0;
    Vec3 prev = toolpathHome(*tp);
    for (const Move& m : tp->moves) {
      if (m.kind == mkArcCCW) {
        ++arcs;
        // The 1e-12 allowance keeps rounding in Z from counting a level arc as a descending one.
        if (m.z < prev.z - 1e-12) {
          ++descending;
          // The descent slope of each half turn is tan(angle).
          EXPECT_NEAR((prev.z - m.z) / (std::numbers::pi * radius),
                      std::tan(angle * std::numbers::pi / 180), 1e-9);
        }
      }
      prev = moveEnd(m);
    }
    if (c.descending) {
      EXPECT_EQ(descending, c.descending);
      EXPECT_EQ(arcs - descending, c.level);
    } else {
      // Both descents take an odd number of half turns and so end west, at x 8. The full turn at
      // depth takes two arcs, and a third brings the tool round to the east point at x 12, which
      // makes three level arcs.
      EXPECT_EQ(descending, 5u);
      EXPECT_EQ(arcs - descending, 3u);
    }
    Vec3 end = lastToolpathPoint(*tp);
    EXPECT_NEAR(end.x, 12, 1e-12);
    EXPECT_NEAR(end.y, 10, 1e-12);
    EXPECT_NEAR(end.z, ctx.cutZ, 1e-12);
    test::Rs274Result run = test::runRs274(test::movesToNgc(*tp, {}));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NEAR(run.moves.back().x, 12, 1e-3) << run.output;
    EXPECT_NEAR(run.moves.back().z, ctx.cutZ, 1e-3) << run.output;
  }
  // Radius 0: a plain retract and plunge at the centre.
  ToolpathPtr tp = newToolpath("helix", "Pocket", tool);
  EntryContext ctx = helixContext(*tp, 0, -3, angle);
  helixEntry({4, 4}, 0, ctx);
  ASSERT_EQ(tp->moves.size(), 3u);
  EXPECT_EQ(tp->moves[2].kind, mkPlunge);
  EXPECT_EQ(tp->moves[2].x, 4);
  EXPECT_EQ(tp->moves[2].z, -3);
}

TEST(FeedLinkWithLift, PeaksAtTheMiddleOfAShortLink) {
  ToolpathPtr tp = newToolpath("link", "Pocket", nullptr);
  EntryContext ctx = helixContext(*tp, 0, -2, 5);
  ctx.lift = 0.25;
  ctx.flatRadius = 3;
  // A link of 1 is shorter than two rises of 3, so it climbs to its midpoint and comes straight
  // down again. The peak still gets the full lift: -2 + 0.25 = -1.75. The start point gets no move
  // of its own.
  feedLinkWithLift({{0, 0}, {1, 0}}, ctx);
  ASSERT_EQ(tp->moves.size(), 2u);
  EXPECT_NEAR(tp->moves[0].x, 0.5, 1e-12);
  EXPECT_NEAR(tp->moves[0].z, -1.75, 1e-12);
  EXPECT_NEAR(tp->moves[1].z, -2, 1e-12);
  // A long link rises and falls over the rise length with a flat top between.
  tp->moves.clear();
  // The rise ends at 3 and the fall begins at 20 - 3 = 17. That 3 matches flatRadius; lift over
  // slope alone would give about 2.86. The vertex at 10 stays as a move at the raised height.
  feedLinkWithLift({{0, 0}, {10, 0}, {20, 0}}, ctx);
  std::vector<double> xs, zs;
  for (const Move& m : tp->moves) xs.push_back(m.x), zs.push_back(m.z);
  EXPECT_EQ(xs, (std::vector<double>{3, 10, 17, 20}));
  EXPECT_EQ(zs, (std::vector<double>{-1.75, -1.75, -1.75, -2}));
  EXPECT_TRUE(preferFeedLink(1, ctx));
  EXPECT_FALSE(preferFeedLink(1000, ctx));
}

TEST(MoveToward, RapidsOnlyStraightUpToTheClearance) {
  ToolpathPtr tp = newToolpath("edge", "Edge Form", nullptr);
  addRapid(*tp, 0, 0, 5);
  moveToward(*tp, {0, 0, -2}, 5);
  moveToward(*tp, {3, 0, -2}, 5);
  // Going straight up is not enough for a rapid: this move stops at 1, below the clearance of 5,
  // and is recorded as a plunge although it rises.
  moveToward(*tp, {3, 0, 1}, 5);
  moveToward(*tp, {3, 0, 5}, 5);
  std::vector<MoveKind> kinds;
  for (const Move& m : tp->moves) kinds.push_back(m.kind);
  EXPECT_EQ(kinds, (std::vector<MoveKind>{mkRapid, mkPlunge, mkFeed, mkPlunge, mkRapid}));
}

TEST(LinkHeight, StraightLinksKeepTheirClearance) {
  // A slot 10 wide between two walls; a 90-degree V-bit with a 0.2 mm tip.
  LinkContext ctx;
  ctx.tipRadius = 0.1;
  ctx.halfAngle = std::numbers::pi / 4;
  ctx.boundary = {{{0, 0}, {100, 0}}, {{0, 10}, {100, 10}}, {{50, 4.5}, {50, 5.5}}};
  ctx.step = 0.1;
  ctx.carveTop = 0;
  ctx.lowLiftZ = 2;
  ctx.plungeRate = 500;
  ctx.feedRate = 1500;
  struct Case {
    Vec3 a, b;
    bool direct;
  };
  // The two direct links have 5 and 2 of clearance. The last runs 0.05 from the wall, closer than
  // the tip radius of 0.1, so even the bare tip would touch.
  const Case cases[] = {
      {{5, 5, -1}, {40, 5, -1}, true},
      {{5, 2, -1}, {40, 2, -1}, true},
      {{5, 5, -1}, {60, 5, -1}, false},            // passes the post at x 50
      {{5, 0.05, -0.5}, {40, 0.05, -0.5}, false},  // rubs the wall
  };
  test::TempDir dir;
  std::ofstream pts(dir / "links.txt");
  std::vector<double> heights;
  for (const Case& c : cases) {
    // A non-finite height means the straight link is refused. Refused cases go neither into the
    // file nor into heights, so the distances read back later pair with heights by position.
    double h = linkHeight(c.a, c.b, 3, ctx);
    EXPECT_EQ(std::isfinite(h), c.direct) << c.a.x << "," << c.a.y << " -> " << c.b.x;
    if (!std::isfinite(h)) continue;
    EXPECT_GE(h, std::max(c.a.z, c.b.z));
    EXPECT_LE(h, ctx.carveTop - 0.01);
    heights.push_back(h);
    pts << c.a.x << ' ' << c.a.y << ' ' << c.b.x << ' ' << c.b.y << ' ' << h << '\n';
  }
  // Close the stream before the script runs, or buffered lines could be missing from the file. The
  // script's own stream is a temporary that closes at the end of its statement.
  pts.close();
  std::ofstream(dir / "clear.py") << R"(
import sys
from shapely.geometry import LineString, MultiLineString
walls = MultiLineString([[(0, 0), (100, 0)], [(0, 10), (100, 10)], [(50, 4.5), (50, 5.5)]])
for line in open(sys.argv[1]):
    ax, ay, bx, by, h = map(float, line.split())
    print(LineString([(ax, ay), (bx, by)]).distance(walls))
)";
  std::istringstream dist(test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "clear.py").string()) + " " +
                                          test::shellQuote((dir / "links.txt").string())));
  // The cone at the link height is no wider than the clearance less the margins.
  for (double h : heights) {
    double d = 0;
    ASSERT_TRUE(dist >> d);
    // With its tip at h the cone is widest at the surface, Z 0. For example, h = -1 gives 1 *
    // tan(45 degrees) + 0.1 = 1.1.
    double width = -h * std::tan(ctx.halfAngle) + ctx.tipRadius;
    EXPECT_LE(width, d - 2 * ctx.margin + 1e-9) << "h " << h << " clearance " << d;
  }
}

TEST(PathRoutines, DistancesDepthFactorsAndRings) {
  MeasuredPath square = measurePath({{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 3}}, true);
  // The closed square measures 40 around, so 45 wraps to 5 along the first edge, where Z is
  // halfway between 0 and 1.
  Vec3 p = pointAtDistance(45, square);
  EXPECT_NEAR(p.x, 5, 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
  EXPECT_NEAR(p.z, 0.5, 1e-12);
  MeasuredPath open = measurePath({{0, 0, 0}, {10, 0, 1}}, false);
  // An open path does not wrap: distances before the start or past the end clamp to the end
  // points.
  EXPECT_EQ(pointAtDistance(-3, open).x, 0);
  EXPECT_EQ(pointAtDistance(30, open).x, 10);
  FluteRamp none{100, 0, 0, true};
  for (double s : {0.0, 50.0, 100.0}) EXPECT_EQ(flutingDepthFactor(s, none), 1);
  FluteRamp ramps{100, 20, 10, false};
  // 5 into the first ramp of 20 gives 0.25, and 95 is 5 short of the end on a ramp of 10, giving
  // 0.5. Smoothing turns t into t * t * (3 - 2t), so 0.25 becomes 0.15625.
  EXPECT_NEAR(flutingDepthFactor(5, ramps), 0.25, 1e-12);
  EXPECT_NEAR(flutingDepthFactor(95, ramps), 0.5, 1e-12);
  ramps.smooth = true;
  EXPECT_NEAR(flutingDepthFactor(5, ramps), 0.25 * 0.25 * 2.5, 1e-12);
  Polyline tri = {{0, 0}, {4, 0}, {4, 3}};
  // Edge 2 is the closing one, from (4, 3) back to (0, 0).
  EXPECT_NEAR(edgeLength(tri, 2), 5, 1e-12);
  EXPECT_NEAR(turnSine(tri, 1), 1, 1e-12);
  RectReach near{true, Rect{0, 0, 10, 10}, 2};
  EXPECT_TRUE(nearRectTest({11, 5}, near));
  // The reach is exclusive: a point exactly 2 outside the rectangle no longer counts as near.
  EXPECT_FALSE(nearRectTest({12, 5}, near));
  near.enabled = false;
  EXPECT_FALSE(nearRectTest({5, 5}, near));
  // Levels are positive depths and the result is a negative Z. The first call gives half the first
  // depth; index 2 lies past the last level and yields the last depth.
  EXPECT_NEAR(levelZ(0, 0, 2, {3, 6}), -1.5, 1e-12);
  EXPECT_NEAR(levelZ(2, 0, 2, {3, 6}), -6, 1e-12);
}

}  // namespace
}  // namespace torlen
