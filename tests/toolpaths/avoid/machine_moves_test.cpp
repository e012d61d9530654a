// Jogs, typed moves and Frame job against avoid areas, measured with shapely on our grown rings
// and on the areas buffered by their clearance and the tool radius.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "toolpaths/avoid/avoid.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// A clamp of 10 x 10 at x 20..30 with 1 mm clearance; for a 6 mm tool grown to x 15.98..34.02.
AvoidArea clampAt(double x, double clearance, bool over) {
  return {{test::rectRing(x, -5, x + 10, 5)}, clearance, over};
}

TEST(MachineMoves, WithoutAreasEverythingIsFree) {
  KeepOut none = buildKeepOut({}, 3);
  EXPECT_TRUE(keepOutIsEmpty(none));
  EXPECT_EQ(allowedMoveFraction(none, {0, 0, 0}, {50, 0, -10}, 5), 1);
  EXPECT_FALSE(isPointKeptOut(none, {25, 0, -10}, 5));
  FramePlan plain = planFrame({0, 0, 100, 60}, {}, 3);
  EXPECT_EQ(plain.path, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 60}, {0, 60}}));
  EXPECT_EQ(plain.overEdges, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(plain.detours, 0);
  EXPECT_FALSE(plain.covered);
  std::vector<Vec2> way;
  EXPECT_TRUE(routeToFrameStart(plain, {-20, -20}, way));
  EXPECT_TRUE(way.empty());

  // A target that is not a number keeps the machine still, and such a point is kept out.
  for (Vec3 bad : {Vec3{kNaN, 0, 0}, Vec3{0, kInf, 0}, Vec3{0, 0, kNaN}}) {
    EXPECT_EQ(allowedMoveFraction(none, {0, 0, 0}, bad, 5), 0);
    EXPECT_EQ(allowedMoveFraction(none, bad, {0, 0, 0}, 5), 0);
    EXPECT_TRUE(isPointKeptOut(none, bad, 5));
  }
}

TEST(MachineMoves, JogsRoundGoAroundAreas) {
  KeepOut k = buildKeepOut(std::vector<AvoidArea>{clampAt(20, 1, false), clampAt(40, 1, false)}, 3);
  EXPECT_FALSE(keepOutIsEmpty(k));
  EXPECT_TRUE(isPointKeptOut(k, {25, 0, 50}, 5));
  EXPECT_FALSE(isPointKeptOut(k, {34.03, 0, -5}, 5));
  const Vec3 in{25, 0, -1};
  EXPECT_EQ(allowedMoveFraction(k, in, {25, 0, 10}, 5), 1);  // straight up
  EXPECT_EQ(allowedMoveFraction(k, in, {25, 0, -5}, 5), 0);  // down
  EXPECT_EQ(allowedMoveFraction(k, in, {0, 0, -3}, 5), 0);   // out, but down
  EXPECT_EQ(allowedMoveFraction(k, in, {0, 0, -1}, 5), 1);   // straight out
  // Out of the first area and into the second: it stops at the second's grown edge.
  EXPECT_NEAR(allowedMoveFraction(k, in, {60, 0, -1}, 5), (35.98 - 25) / 35, 1e-5);
  // From outside, into an area at any height.
  EXPECT_NEAR(allowedMoveFraction(k, {0, 0, 50}, {30, 0, 50}, 5), 15.98 / 30, 1e-5);
  EXPECT_EQ(allowedMoveFraction(k, {10, 0, 50}, {10, 0, -5}, 5), 1);
}

TEST(MachineMoves, PassOverAreasAtTheSafeHeight) {
  KeepOut k = buildKeepOut(std::vector<AvoidArea>{clampAt(20, 0, true)}, 3);  // x 16.98..33.02
  EXPECT_FALSE(isPointKeptOut(k, {25, 0, 5}, 5));
  EXPECT_TRUE(isPointKeptOut(k, {25, 0, 4.9}, 5));
  EXPECT_EQ(allowedMoveFraction(k, {0, 0, 5}, {50, 0, 5}, 5), 1);
  EXPECT_EQ(allowedMoveFraction(k, {0, 0, 9}, {50, 0, 6}, 5), 1);
  // Down over it: it stops at the safe height.
  EXPECT_NEAR(allowedMoveFraction(k, {25, 0, 8}, {25, 0, 0}, 5), 3.0 / 8, 1e-12);
  // Sideways below the safe height from outside: it stops at the area's edge.
  EXPECT_NEAR(allowedMoveFraction(k, {0, 0, 2}, {50, 0, 2}, 5), 16.98 / 50, 1e-5);
  // Slanted, entering above the safe height and dropping below it inside: it stops at Z 5.
  EXPECT_NEAR(allowedMoveFraction(k, {0, 0, 10}, {40, 0, 0}, 5), 0.5, 1e-9);
  // Below the safe height inside it: the tool may climb out or leave, not go down.
  EXPECT_EQ(allowedMoveFraction(k, {25, 0, 2}, {25, 0, 8}, 5), 1);
  EXPECT_EQ(allowedMoveFraction(k, {25, 0, 2}, {50, 0, 2}, 5), 1);
  EXPECT_EQ(allowedMoveFraction(k, {25, 0, 2}, {25, 0, 1}, 5), 0);
}

TEST(MachineMoves, FramePaths) {
  const Rect job{0, 0, 100, 60};
  // One go-around area across the bottom edge, deeper below it than above: the frame leaves the
  // outline at the grown edge and goes round its top.
  std::vector<AvoidArea> one = {{{test::rectRing(45, -10, 55, 5)}, 0, false}};
  FramePlan plan = planFrame(job, one, 3);
  EXPECT_EQ(plan.detours, 1);
  EXPECT_FALSE(plan.covered);
  ASSERT_GT(plan.path.size(), 6u);
  EXPECT_EQ(plan.path[0], (Vec2{0, 0}));
  EXPECT_NEAR(plan.path[1].x, 41.98, 1e-4);
  for (std::size_t i = 2; i + 4 < plan.path.size(); ++i) EXPECT_GT(plan.path[i].y, 0) << i;
  EXPECT_EQ(plan.path[plan.path.size() - 3], (Vec2{100, 0}));
  EXPECT_EQ(plan.path.back(), (Vec2{0, 60}));
  EXPECT_EQ(plan.overEdges.size(), plan.path.size());

  // An area covering the whole rectangle.
  FramePlan covered =
      planFrame(job, std::vector<AvoidArea>{{{test::rectRing(-10, -10, 110, 70)}, 0, false}}, 3);
  EXPECT_TRUE(covered.covered);
  EXPECT_EQ(covered.path, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 60}, {0, 60}}));

  // A pass-over area across the right edge only: the path stays, that edge rises.
  FramePlan over =
      planFrame(job, std::vector<AvoidArea>{{{test::rectRing(95, 20, 105, 30)}, 0, true}}, 3);
  EXPECT_EQ(over.path, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 60}, {0, 60}}));
  EXPECT_EQ(over.overEdges, (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(frameEdgePassesOver(over, {100, 0}, {100, 60}));
  EXPECT_FALSE(frameEdgePassesOver(over, {0, 0}, {100, 0}));

  // The way to the frame's start goes round the area; from inside it there is none.
  std::vector<Vec2> way;
  EXPECT_TRUE(routeToFrameStart(plan, {70, -5}, way));
  EXPECT_FALSE(way.empty());
  EXPECT_FALSE(routeToFrameStart(plan, {50, -2}, way));
}

// Per layout "L safe", the around set's rings "R", the over set's "V", the areas "A c over"
// with their "P" rings, "T r", frames "F" (the path), jogs "J fx fy fz tx ty tz f"; "E" ends it.
// Prints per jog: 1 when the allowed part keeps out of the around rings and out of the over
// rings below the safe height, and 1 when a fraction 1e-6 longer would not (or f is 1); per frame
// 1 when the path keeps out of the around rings and of the areas buffered by c + r.
constexpr const char* kJogScript = R"(
import sys, math
blocks, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if not w: continue
    if w[0] == 'L': cur = {'safe': float(w[1]), 'R': [], 'V': [], 'A': [], 'J': [], 'F': []}
    elif w[0] in 'RVF': cur[w[0]].append(ring_of(w[1:]))
    elif w[0] == 'A': cur['A'].append([float(w[1]), int(w[2]), []])
    elif w[0] == 'P': cur['A'][-1][2].append(ring_of(w[1:]))
    elif w[0] == 'T': cur['r'] = float(w[1])
    elif w[0] == 'J': cur['J'].append([float(x) for x in w[1:]])
    elif w[0] == 'E': blocks.append(cur)

def at(j, t):
    return [j[i] + t * (j[3 + i] - j[i]) for i in range(3)]

def inside_low(j, t, region, safe, slack):
    # The part of the move up to t inside the region reaches below the safe height.
    a, b = at(j, 0), at(j, t)
    L = math.hypot(b[0] - a[0], b[1] - a[1])
    if L < 1e-12: return False
    g = LineString([a[0:2], b[0:2]]).intersection(region)
    for part in getattr(g, 'geoms', [g]):
        if part.is_empty or part.geom_type != 'LineString' or part.length < 1e-9: continue
        for x, y in part.coords:
            s = math.hypot(x - a[0], y - a[1]) / L
            if a[2] + s * (b[2] - a[2]) < safe - slack: return True
    return False

def enters(j, t, region):
    a, b = at(j, 0), at(j, t)
    return LineString([a[0:2], b[0:2]]).intersection(region).length > 1e-9

for b in blocks:
    around, over = region(b['R']), region(b['V'])
    for j in b['J']:
        f = j[6]
        ok = not enters(j, f, around) and not inside_low(j, f, over, b['safe'], 1e-7)
        longer = (f >= 1 or enters(j, f + 1e-6, around) or
                  inside_low(j, f + 1e-6, over, b['safe'], 1e-12))
        print(int(ok), int(longer))
    keep = unary_union([Polygon(p).buffer(max(c, 0) + b['r'] - 1e-6, resolution=64)
                        for c, o, rings in b['A'] if not o for p in rings])
    shrunk = around.buffer(-1e-5)
    for path in b['F']:
        line = LineString(path + [path[0]])
        print(int(not line.intersects(keep) and line.intersection(shrunk).length < 1e-9))
)";

std::vector<AvoidArea> jogLayout(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(10, 70), size(4, 14), turn(0, kPi);
  std::vector<AvoidArea> areas;
  for (int i = 0; i < 4; ++i) {
    Vec2 c{coord(rng), coord(rng)};
    bool over = rng() % 2 == 0;
    if (rng() % 3 == 0)
      areas.push_back({{test::circleRing(c, size(rng) / 3)}, 0.5, over});
    else
      areas.push_back({{test::turnedRect(c, size(rng), size(rng) / 2, turn(rng))}, 1, over});
  }
  return areas;
}

TEST(MachineMoves, RandomJogsAndFramesAgainstShapely) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> xy(0, 80), z(-3, 10);
  const double r = 1.5, safe = 5;
  std::string input;
  int jogs = 0, stopped = 0, frames = 0, detoured = 0;
  for (int layout = 0; layout < 6; ++layout) {
    std::vector<AvoidArea> areas = jogLayout(rng);
    KeepOut k = buildKeepOut(areas, r);
    std::ostringstream block;
    block.precision(17);
    block << "L " << safe << "\nT " << r << "\n";
    input += block.str() + test::setLines(k.aroundSet);
    for (const Polyline& ring : k.overSet.polygons) input += test::ringLine("V", ring);
    for (const AvoidArea& a : areas) {
      input += "A " + test::fullPrecision(a.clearance) + (a.passOver ? " 1\n" : " 0\n");
      for (const Polyline& ring : a.polygons) input += test::ringLine("P", ring);
    }
    for (int i = 0; i < 30; ++i) {
      Vec3 from{xy(rng), xy(rng), z(rng)}, to{xy(rng), xy(rng), z(rng)};
      // From clear of every area, by more than the tolerance of the point test.
      if (isPointKeptOut(k, from, safe) ||
          distanceToObstacles(k.aroundSet, {from.x, from.y}) < 0.01 ||
          distanceToObstacles(k.overSet, {from.x, from.y}) < 0.01)
        continue;
      double f = allowedMoveFraction(k, from, to, safe);
      std::ostringstream jog;
      jog.precision(17);
      jog << "J " << from.x << ' ' << from.y << ' ' << from.z << ' ' << to.x << ' ' << to.y << ' '
          << to.z << ' ' << f << '\n';
      input += jog.str();
      ++jogs;
      stopped += f < 1;
    }
    FramePlan plan = planFrame({20, 20, 60, 60}, areas, r);
    if (!plan.covered) {
      input += test::ringLine("F", plan.path);
      ++frames;
      detoured += plan.detours > 0;
    }
    input += "E\n";
  }
  std::istringstream out(
      test::runPythonOracle(std::string(test::kRegionPython) + kJogScript, input));
  for (int i = 0; i < jogs; ++i) {
    int ok = 0, longer = 0;
    out >> ok >> longer;
    EXPECT_EQ(ok, 1) << "jog " << i;
    EXPECT_EQ(longer, 1) << "jog " << i;
  }
  for (int i = 0; i < frames; ++i) {
    int clear = 0;
    out >> clear;
    EXPECT_EQ(clear, 1) << "frame " << i;
  }
  EXPECT_GT(stopped, 20);
  EXPECT_GT(frames, 3);
  EXPECT_GT(detoured, 1);
}

}  // namespace
}  // namespace torlen
