// Moulding. Oracles: the finishing and clearance moves stamped with the tools' true shapes into a
// 0.02 mm height field (support/stock_reference.h) across a straight rail and compared with the
// profile, and LinuxCNC's rs274 for every program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "support/stock_reference.h"
#include "toolpaths/moulding/moulding.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

CutSetup mouldingSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -10;
  s.homeY = 10;
  s.topZ = 0;
  s.bottomZ = -20;
  s.tolerance = 0.01;
  return s;
}

// A convex profile, so that a ball nose reaches all of it but the valley where it meets the level
// beyond its end: 8 wide, 3 deep.
const std::vector<Vec2> kMouldingConvexProfile{{0, 0}, {3, 0}, {6, -1}, {8, -3}};

double mouldingConvexAt(double u) {
  if (u <= kMouldingConvexProfile.front().x) return kMouldingConvexProfile.front().y;
  for (std::size_t i = 1; i < kMouldingConvexProfile.size(); ++i) {
    Vec2 a = kMouldingConvexProfile[i - 1], b = kMouldingConvexProfile[i];
    if (u <= b.x) return a.y + (b.y - a.y) * (u - a.x) / (b.x - a.x);
  }
  return kMouldingConvexProfile.back().y;
}

// The cross section at x = 10 of a straight rail along +X from 0 to 20 (u runs along -Y).
test::ReferenceGrid mouldingSection(const Toolpath& tp, const Tool& tool) {
  test::ReferenceGrid g;
  g.cell = 0.02;
  g.cols = 1;
  g.rows = 900;
  g.originX = 10 - g.cell / 2;
  g.originY = -15;
  g.z.assign(static_cast<std::size_t>(g.rows), 0);
  std::vector<test::ReferenceSegment> segments;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, 0.001)) {
    segments.push_back({at.x, at.y, at.z, m.x, m.y, m.z});
    at = moveEnd(m);
  }
  test::referenceCut(g, tool, toolRadius(tool), segments);
  return g;
}

TEST(MouldingOperation, FinishingFollowsProfileWithinScallop) {
  ToolPtr ball = newTool("Ball", tkBallNose, 4);
  ball->stepover = 0.3;
  ToolPtr mill = newTool("End mill", tkEndMill, 4);
  mill->stepover = 1.5;
  mill->passDepth = 1.5;
  MouldingParams params;
  params.gapAbove = 2;
  params.useClearance = true;
  params.clearanceTool = mill;
  Path rail = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}}, false);
  std::vector<ToolpathPtr> out =
      generateMoulding({&rail, 1}, pathFromPoints(kMouldingConvexProfile, false), ball, params,
                       mouldingSetup(), "Frame");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->name, "Frame [Clear]");
  EXPECT_EQ(out[1]->name, "Frame");
  EXPECT_EQ(out[1]->opKind, "Moulding");

  // The steepest stretch (slope 1) sets the largest scallop a 0.3 stepover across leaves.
  const double R = 2, cosine = 1 / std::sqrt(2.0), along = 0.3 / cosine;
  const double scallop = (R - std::sqrt(R * R - along * along / 4)) / cosine;
  test::ReferenceGrid finish = mouldingSection(*out[1], *ball);
  test::ReferenceGrid clear = mouldingSection(*out[0], *mill);
  double worstGouge = 0, worstLeft = 0, worstClear = 0;
  for (std::int64_t j = 0; j < finish.rows; ++j) {
    double u = -(finish.originY + (static_cast<double>(j) + 0.5) * finish.cell);
    if (u < 0 || u > 7) continue;
    double v = mouldingConvexAt(u) - 2;
    double z = finish.z[static_cast<std::size_t>(j)];
    worstGouge = std::max(worstGouge, v - z);
    worstLeft = std::max(worstLeft, z - v);
    worstClear =
        std::max(worstClear, std::min(v + 0.5, 0.0) - clear.z[static_cast<std::size_t>(j)]);
  }
  EXPECT_LT(worstGouge, 1e-3);
  EXPECT_LT(worstLeft, scallop + 0.01);
  EXPECT_LT(worstClear, 1e-3);

  // The clearance tool stays within the finishing tool's outermost reach, u -2 to 8 + 2.2 + 2
  // (the ball cannot finish the right end from inside: the passes run 1.1 radii past it).
  for (const Move& m : out[0]->moves) {
    if (m.kind != mkFeed) continue;
    EXPECT_GE(-m.y - 2, -2 - 1e-6);
    EXPECT_LE(-m.y + 2, 8 + 2.2 + 2 + 1e-6);
  }
  for (const ToolpathPtr& tp : out) test::expectRs274MatchesMoves(*tp);
}

TEST(MouldingOperation, PassesAtTipHeightsAndBackAndForth) {
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 1;
  MouldingParams params;
  params.autoBoundary = false;
  Path rail = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}}, false);
  Path profile = pathFromPoints(kMouldingConvexProfile, false);
  std::vector<ToolpathPtr> out =
      generateMoulding({&rail, 1}, profile, ball, params, mouldingSetup(), "M");
  ASSERT_EQ(out.size(), 1u);
  const Toolpath& tp = *out[0];
  MouldingProfile prof = analyseMouldingProfile(profile, 0.01);
  ProfileTable table = buildProfileTable(prof, 0, -10, 20, 0.05);
  // Passes from exactly uMin to uMax, each a feed along the rail, alternately.
  std::vector<Move> cuts;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    if (m.kind == mkFeed && std::abs(m.x - at.x) > 19) cuts.push_back(m);
    at = moveEnd(m);
  }
  ASSERT_EQ(cuts.size(), 9u);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    double u = -cuts[i].y;
    EXPECT_NEAR(u, static_cast<double>(i), 1e-6);
    EXPECT_NEAR(cuts[i].z, toolTipZAt(table, *ball, u, 0), 1e-9);
    EXPECT_NEAR(cuts[i].x, i % 2 == 0 ? 20 : 0, 1e-9) << "pass " << i;
  }
  test::expectRs274MatchesMoves(tp);
}

TEST(MouldingOperation, ClosedRailLoopsKeepItsDirection) {
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 1.5;
  MouldingParams params;
  params.sharpCorners = true;
  Path frame = pathFromPoints(std::vector<Vec2>{{0, 0}, {0, 40}, {30, 40}, {30, 0}}, true);
  std::vector<ToolpathPtr> out =
      generateMoulding({&frame, 1}, pathFromPoints(kMouldingConvexProfile, false), ball, params,
                       mouldingSetup(), "M");
  ASSERT_EQ(out.size(), 1u);
  // Every loop clockwise, as the rail: the signed area of each cut loop is negative.
  Polyline loop;
  int loops = 0;
  auto close = [&] {
    if (loop.size() > 3) {
      EXPECT_LT(polygonArea(loop), 0);
      ++loops;
    }
    loop.clear();
  };
  for (const Move& m : out[0]->moves) {
    if (m.kind == mkFeed)
      loop.push_back({m.x, m.y});
    else
      close();
  }
  close();
  EXPECT_GE(loops, 8);
  test::expectRs274MatchesMoves(*out[0]);
}

TEST(MouldingOperation, RefusesWhatItCannotCut) {
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  Path rail = pathFromPoints(std::vector<Vec2>{{0, 0}, {1000, 0}}, false);
  Path wide = pathFromPoints(std::vector<Vec2>{{0, 0}, {1000, -5}}, false);
  ball->stepover = 1e-6;
  EXPECT_EQ(test::valueErrorOf([&] {
              generateMoulding({&rail, 1}, wide, ball, {}, mouldingSetup(), "M");
            }),
            "Stepover: more than 10000 passes");
  ball->stepover = 0.5;
  CutSetup low = mouldingSetup();
  low.safeZ = -1;
  EXPECT_EQ(test::valueErrorOf([&] {
              generateMoulding({&rail, 1}, wide, ball, {}, low, "M");
            }),
            "Safe Z must lie above the material surface");
  Path bad = pathFromPoints(std::vector<Vec2>{{0, 0}, {kNaN, -5}, {4, -5}}, false);
  EXPECT_EQ(test::valueErrorOf([&] {
              generateMoulding({&rail, 1}, bad, ball, {}, mouldingSetup(), "M");
            }),
            "Moulding: the profile is not finite");
  MouldingParams nanAllowance;
  nanAllowance.useClearance = true;
  nanAllowance.allowance = kNaN;
  EXPECT_EQ(test::valueErrorOf([&] {
              generateMoulding({&rail, 1}, wide, ball, nanAllowance, mouldingSetup(), "M");
            }),
            "Moulding: the allowance is not finite");
  // No rail of two vertices, or a profile with no width: nothing, without a message.
  Path dot = pathFromPoints(std::vector<Vec2>{{0, 0}}, false);
  EXPECT_TRUE(generateMoulding({&dot, 1}, wide, ball, {}, mouldingSetup(), "M").empty());
}

}  // namespace
}  // namespace torlen
