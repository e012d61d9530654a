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

struct MouldingPass {
  double u = 0, z = 0;
};

// The passes along the straight rail from (0, 0) to (20, 0): the feeds that cross most of it.
std::vector<MouldingPass> mouldingRailPasses(const Toolpath& tp) {
  std::vector<MouldingPass> passes;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    if (m.kind == mkFeed && std::abs(m.x - at.x) > 19) passes.push_back({-m.y, m.z});
    at = moveEnd(m);
  }
  return passes;
}

TEST(MouldingOperation, VaryStepoverSpacesPassesAlongTheSurface) {
  // A step down: the ball's tip rolls a quarter circle of its radius round the edge, then
  // drops 4 mm straight to the floor. Along the tip curve that is 5 + pi + 4 + 5 mm.
  const Path wall = pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 0}, {5, -6}, {12, -6}}, false);
  const Path rail = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}}, false);
  ToolPtr ball = newTool("Ball", tkBallNose, 4);
  ball->stepover = 1;
  MouldingParams params;
  params.autoBoundary = false;
  auto passesWith = [&](bool vary) {
    params.varyStepover = vary;
    std::vector<ToolpathPtr> out =
        generateMoulding({&rail, 1}, wall, ball, params, mouldingSetup(), "M");
    EXPECT_EQ(out.size(), 1u);
    test::expectRs274MatchesMoves(*out.back());
    return mouldingRailPasses(*out.back());
  };
  auto onWall = [](const std::vector<MouldingPass>& passes) {
    return std::count_if(passes.begin(), passes.end(),
                         [](const MouldingPass& p) { return std::abs(p.u - 7) < 0.1; });
  };
  const std::vector<MouldingPass> across = passesWith(false);
  EXPECT_EQ(across.size(), 13u);
  EXPECT_LE(onWall(across), 1);

  const std::vector<MouldingPass> along = passesWith(true);
  const double arc = 5 + kPi + 4 + 5;
  ASSERT_EQ(along.size(), static_cast<std::size_t>(std::ceil(arc)) + 1);
  EXPECT_GE(onWall(along), 3);
  EXPECT_NEAR(along.front().u, 0, 1e-9);
  EXPECT_NEAR(along.back().u, 12, 1e-9);
  // Over the flat and round the edge, neighbouring passes lie one step apart along the surface
  // (the chord of a step on the quarter circle is a little shorter).
  const double step = arc / std::ceil(arc);
  for (std::size_t i = 1; i < along.size() && along[i].u < 6.9; ++i) {
    const double gap = std::hypot(along[i].u - along[i - 1].u, along[i].z - along[i - 1].z);
    EXPECT_LE(gap, step + 1e-3) << "pass " << i;
    EXPECT_GE(gap, 0.98 * step) << "pass " << i;
  }
}

TEST(MouldingOperation, FlatsCutToHeightByTheClearanceToolAndSkippedByTheFinish) {
  // The profile's flat, u 0 to 3, lies at Z -2.
  ToolPtr ball = newTool("Ball", tkBallNose, 4);
  ball->stepover = 0.3;
  ToolPtr mill = newTool("End mill", tkEndMill, 4);
  mill->stepover = 1.5;
  mill->passDepth = 1.5;
  const Path rail = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}}, false);
  const Path profile = pathFromPoints(kMouldingConvexProfile, false);
  struct FlatRun {
    std::vector<MouldingPass> finish;
    test::ReferenceGrid clear, cut;  // the clearance stamp; both stamps together
  };
  auto run = [&](bool machineFlat, bool skipFlat) {
    MouldingParams params;
    params.gapAbove = 2;
    params.useClearance = true;
    params.clearanceTool = mill;
    params.machineFlat = machineFlat;
    params.skipFlat = skipFlat;
    std::vector<ToolpathPtr> out =
        generateMoulding({&rail, 1}, profile, ball, params, mouldingSetup(), "M");
    EXPECT_EQ(out.size(), 2u);
    for (const ToolpathPtr& tp : out) test::expectRs274MatchesMoves(*tp);
    FlatRun r{mouldingRailPasses(*out[1]), mouldingSection(*out[0], *mill), {}};
    r.cut = mouldingSection(*out[1], *ball);
    for (std::size_t j = 0; j < r.cut.z.size(); ++j)
      r.cut.z[j] = std::min(r.cut.z[j], r.clear.z[j]);
    return r;
  };
  // The worst depth below and height above the profile over u in [from, to].
  auto against = [](const test::ReferenceGrid& g, double from, double to, double lift) {
    std::pair<double, double> worst{0, 0};
    for (std::int64_t j = 0; j < g.rows; ++j) {
      double u = -(g.originY + (static_cast<double>(j) + 0.5) * g.cell);
      if (u < from || u > to) continue;
      double d = g.z[static_cast<std::size_t>(j)] - (mouldingConvexAt(u) - 2 + lift);
      worst = {std::max(worst.first, -d), std::max(worst.second, d)};
    }
    return worst;
  };
  auto onFlat = [](const std::vector<MouldingPass>& passes) {
    return std::count_if(passes.begin(), passes.end(),
                         [](const MouldingPass& p) { return std::abs(p.z + 2) <= 1e-4; });
  };

  const FlatRun plain = run(false, false);
  // The allowance stays on the flat, and skipFlat alone changes nothing.
  EXPECT_LT(against(plain.clear, 0.05, 2.95, 0.5).first, 1e-3);
  const FlatRun skipOnly = run(false, true);
  ASSERT_EQ(skipOnly.finish.size(), plain.finish.size());
  for (std::size_t i = 0; i < plain.finish.size(); ++i) {
    EXPECT_NEAR(skipOnly.finish[i].u, plain.finish[i].u, 1e-12);
    EXPECT_NEAR(skipOnly.finish[i].z, plain.finish[i].z, 1e-12);
  }

  // The clearance tool cuts the flat to its true height.
  const FlatRun flat = run(true, false);
  const std::pair<double, double> clearOnFlat = against(flat.clear, 0.05, 2.95, 0);
  EXPECT_LT(clearOnFlat.first, 1e-3);
  EXPECT_LT(clearOnFlat.second, 1e-3);
  EXPECT_GE(onFlat(flat.finish), 10);

  // With skipFlat the finish leaves out the passes on the flat and keeps every other one; the
  // flat is at its height and nothing is gouged.
  const FlatRun skipped = run(true, true);
  EXPECT_EQ(onFlat(skipped.finish), 0);
  EXPECT_EQ(skipped.finish.size(), flat.finish.size() - onFlat(flat.finish));
  std::vector<MouldingPass> kept;
  for (const MouldingPass& p : flat.finish)
    if (std::abs(p.z + 2) > 1e-4) kept.push_back(p);
  for (std::size_t i = 0; i < std::min(kept.size(), skipped.finish.size()); ++i)
    EXPECT_NEAR(skipped.finish[i].u, kept[i].u, 1e-12) << "pass " << i;
  const std::pair<double, double> cutOnFlat = against(skipped.cut, 0.05, 2.95, 0);
  EXPECT_LT(cutOnFlat.first, 1e-3);
  EXPECT_LT(cutOnFlat.second, 1e-3);
  EXPECT_LT(against(skipped.cut, 0, 8, 0).first, 1e-3);
}

TEST(MouldingOperation, RampPlungeEntersEachClearanceLevelAlongTheRail) {
  ToolPtr ball = newTool("Ball", tkBallNose, 4);
  ball->stepover = 0.5;
  ToolPtr mill = newTool("End mill", tkEndMill, 4);
  mill->stepover = 1.5;
  mill->passDepth = 1;
  const Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}}, false);
  const Path frame = pathFromPoints(std::vector<Vec2>{{0, 0}, {0, 40}, {30, 40}, {30, 0}}, true);
  for (const Path* rail : {&open, &frame}) {
    for (bool ramp : {false, true}) {
      MouldingParams params;
      params.useClearance = true;
      params.clearanceTool = mill;
      params.rampPlunge = ramp;
      params.rampDistance = 4;
      std::vector<ToolpathPtr> out =
          generateMoulding({rail, 1}, pathFromPoints(kMouldingConvexProfile, false), ball, params,
                           mouldingSetup(), "M");
      ASSERT_EQ(out.size(), 2u);
      const Toolpath& clear = *out[0];
      test::expectRs274MatchesMoves(clear);
      // A straight plunge below every height cut so far goes into standing material.
      double cleared = 0;
      int deepPlunges = 0, rampMoves = 0;
      Vec3 at = toolpathHome(clear);
      for (const Move& m : clear.moves) {
        const bool still = std::abs(m.x - at.x) < 1e-9 && std::abs(m.y - at.y) < 1e-9;
        if (m.kind != mkRapid && m.z < at.z - 1e-9) {
          if (still && m.z < cleared - 1e-9) ++deepPlunges;
          if (!still) {
            ++rampMoves;
            // A ramp move descends no more than one level.
            EXPECT_LE(std::abs(m.z - at.z), 1 + 1e-6);
          }
        }
        if (m.kind == mkFeed) cleared = std::min(cleared, m.z);
        at = moveEnd(m);
      }
      if (ramp) {
        EXPECT_EQ(deepPlunges, 0) << (rail->closed ? "closed" : "open");
        EXPECT_GT(rampMoves, 0) << (rail->closed ? "closed" : "open");
      } else {
        EXPECT_GT(deepPlunges, 0) << (rail->closed ? "closed" : "open");
        EXPECT_EQ(rampMoves, 0) << (rail->closed ? "closed" : "open");
      }
    }
  }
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
