// Oracles: shapely measures where the burn lies against the vectors (DejaVu Sans letters read by
// fontTools among them); LinuxCNC's rs274 reads the burn moves back as G-code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/glyph_fixtures.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The beam is the width of the burn, so the default 0.1 puts an outside or inside cut 0.05 from
// the vector.
ToolPtr laser(double beam = 0.1, double power = 80, double focal = 0) {
  ToolPtr t = newTool("Laser", tkLaser, beam);
  t->power = power;
  t->focalLength = focal;
  return t;
}

// The stock is 6 thick, from 0 down to -6, and the burn depth expected when simDepth is not set is
// 0.01 more than that. Home lies away from the shapes, so the first burn needs a travel.
CutSetup laserSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -10;
  s.homeY = -10;
  s.topZ = 0;
  s.bottomZ = -6;
  return s;
}

Path square(double x, double y, double side) {
  return pathFromPoints(
      std::vector<Vec2>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true);
}

// A circle about the origin from (r, 0) of four anticlockwise quarter arcs.
Path quarterArcCircle(double r) {
  Path p;
  p.closed = true;
  // The number stored with each arc is the tangent of a quarter of its sweep: a quarter turn gives
  // tan(pi / 8), positive for anticlockwise.
  for (Vec2 v : {Vec2{r, 0}, Vec2{0, r}, Vec2{-r, 0}, Vec2{0, -r}})
    p.verts.push_back({v, skArc, std::tan(std::numbers::pi / 8), {}, {}});
  return p;
}

// The burn runs of a toolpath: the points from the end of a travel to the next, arcs sampled.
std::vector<Polyline> burnRuns(const Toolpath& tp) {
  std::vector<Polyline> runs;
  Vec3 at = toolpathHome(tp);
  bool in = false;
  for (const Move& m : linearizedMoves(tp, 0.0005)) {
    if (m.kind == mkRapid) {
      in = false;
    } else {
      // A move stores its end alone, so a run opens with the position reached before it. That
      // position starts at home and is updated by rapids too, else runs would begin at the wrong
      // point.
      if (!in) runs.push_back({{at.x, at.y}});
      in = true;
      runs.back().push_back({m.x, m.y});
    }
    at = moveEnd(m);
  }
  return runs;
}

// Records come one per line: D gives side and offset, V a closed ring, O an open line, B a burn
// run, and E prints one answer. Rings are combined by symmetric difference, so a ring within
// another becomes a hole. Side 2 measures the largest gap both ways between burn and vector, so an
// unburnt part shows up as well. The other sides compare each burn point's distance with the
// offset and count points on the wrong side: side 1 wants inside, or left of an open line, side 0
// the opposite.
constexpr const char* kBurnGeometry = R"(
import sys
from shapely.geometry import Polygon, LineString, MultiLineString, Point
def flush(side, d, rings, opens, burns):
    pts = [Point(p) for b in burns for p in b]
    if rings:
        region = Polygon(rings[0])
        for r in rings[1:]: region = region.symmetric_difference(Polygon(r))
        boundary = region.boundary
    else:
        boundary = MultiLineString(opens)
    if side == 2:
        burnt = MultiLineString(burns)
        h = max(max(boundary.distance(p) for p in pts),
                max(burnt.distance(Point(boundary.interpolate(k * 0.01).coords[0]))
                    for k in range(int(boundary.length / 0.01) + 1)))
        print('%.9f 0' % h)
        return
    dev = max(abs(boundary.distance(p) - d) for p in pts)
    wrong = 0
    for p in pts:
        if rings:
            wrong += region.contains(p) != (side == 1)
        else:
            line = LineString(opens[0])
            s = line.project(p)
            a = line.interpolate(max(s - 1e-3, 0)); b = line.interpolate(min(s + 1e-3, line.length))
            cr = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)
            wrong += (cr > 0) != (side == 1)
    print('%.9f %d' % (dev, wrong))
side, d, rings, opens, burns = 2, 0, [], [], []
for line in open(sys.argv[1]):
    w = line.split()
    pts = list(zip(map(float, w[1::2]), map(float, w[2::2])))
    if w[0] == 'D': side, d = int(w[1]), float(w[2])
    elif w[0] == 'V': rings.append(pts)
    elif w[0] == 'O': opens.append(pts)
    elif w[0] == 'B': burns.append(pts)
    elif w[0] == 'E':
        flush(side, d, rings, opens, burns)
        rings, opens, burns = [], [], []
)";

TEST(LaserCut, BurnFollowsTheVectorOnTheLineOutsideAndInside) {
  Path zigzag = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 4}, {20, 0}, {30, 6}}, false);
  std::vector<Path> letters = test::glyphPaths("B8");
  ASSERT_GE(letters.size(), 5u);
  struct Case {
    std::string name;
    std::vector<Path> paths;
    double tolerance = 0.01;
  };
  // The letters' offsets are flattened and fitted with arcs each within the set-up's tolerance,
  // which at 0.01 can add up to just over 0.01.
  std::vector<Case> shapes = {{"square", {square(0, 0, 20)}},
                              {"circle of arcs", {circlePath({5, 5}, 7)}},
                              {"open polyline", {zigzag}},
                              {"letters with holes", letters, 0.005}};
  std::ostringstream input;
  std::vector<std::string> names;
  // Shapes and sides are written in the same order as their names, and the answers are read back
  // by position, so the two must stay in step.
  for (const Case& c : shapes)
    for (CutSide side : {csOnLine, csOutside, csInside}) {
      LaserCutParams p;
      p.side = side;
      CutSetup setup = laserSetup();
      setup.tolerance = c.tolerance;
      ToolpathPtr tp = laserCutToolpath(c.paths, laser(), p, setup, c.name, {});
      std::vector<Polyline> runs = burnRuns(*tp);
      ASSERT_FALSE(runs.empty()) << c.name;
      input << "D " << int(side) << " 0.05\n";
      for (const Path& v : c.paths)
        input << (v.closed ? 'V' : 'O') << test::pointsText(flattenPath(v, 0.0005)) << '\n';
      for (const Polyline& r : runs) input << 'B' << test::pointsText(r) << '\n';
      input << "E\n";
      names.push_back(c.name + " side " + std::to_string(int(side)));
    }
  std::istringstream out(test::runPython(kBurnGeometry, input.str()));
  for (const std::string& name : names) {
    // Both starting values fail the checks below, so an answer that never arrives is not taken for
    // a pass.
    double deviation = 1;
    int wrongSide = -1;
    out >> deviation >> wrongSide;
    EXPECT_LE(deviation, 0.01) << name;
    EXPECT_EQ(wrongSide, 0) << name;
  }
}

// What every laser toolpath keeps to: one height, no plunge, burns at feed 0 with the given
// powers, no two rapids in a row.
void expectLaserMoves(const Toolpath& tp, double z, std::vector<double> powers,
                      const std::string& name) {
  for (std::size_t i = 0; i < tp.moves.size(); ++i) {
    const Move& m = tp.moves[i];
    EXPECT_EQ(m.z, z) << name << " move " << i;
    EXPECT_NE(m.kind, mkPlunge) << name;
    if (m.kind == mkRapid) {
      EXPECT_TRUE(i == 0 || tp.moves[i - 1].kind != mkRapid) << name << " move " << i;
      continue;
    }
    EXPECT_EQ(m.feed, 0) << name;
    EXPECT_NE(std::find(powers.begin(), powers.end(), m.power), powers.end())
        << name << " power " << m.power;
  }
}

TEST(LaserCut, PowersHeightPassesAndDepth) {
  Path a = square(0, 0, 10), b = square(30, 0, 10);
  struct Case {
    std::string name;
    std::vector<Path> paths;
    double power, focal;
    LaserCutParams params;
    double z;
    std::vector<double> powers;
  };
  LaserCutParams three;
  three.passes = 3;
  LaserCutParams focus;
  focus.zOffset = -1;
  LaserCutParams tabsAndOverlaps;  // a tab on a shared edge: off segments in a row
  tabsAndOverlaps.tabs = tabsAndOverlaps.removeOverlaps = true;
  tabsAndOverlaps.tabSize = 1;
  LaserCutParams strongTabs = tabsAndOverlaps;
  strongTabs.tabPower = 150;
  // Each case ends with its expected height and burn powers. Height is the focal length plus the
  // offset, as in 30 - 1 = 29, with the stock top at 0. Power is held within 0 to 100, for tabs as
  // well: a tab power of 150 burns at 100 beside the cut's own 60.
  std::vector<Case> cases = {
      {"power 150", {a}, 150, 0, {}, 0, {100}},
      {"power -5", {a}, -5, 0, {}, 0, {0}},
      {"three passes of A and B", {a, b}, 60, 0, three, 0, {60}},
      {"focus offset", {a}, 60, 30, focus, 29, {60}},
      {"tabs on overlaps", {a, square(10, 0, 10), a}, 60, 2, tabsAndOverlaps, 2, {60}},
      {"tab power 150", {a, square(10, 0, 10), a}, 60, 2, strongTabs, 2, {60, 100}},
  };
  for (const Case& c : cases) {
    ToolpathPtr tp =
        laserCutToolpath(c.paths, laser(0.1, c.power, c.focal), c.params, laserSetup(), c.name, {});
    EXPECT_EQ(tp->opKind, "Laser Cut");
    EXPECT_EQ(tp->homeX, -10);
    EXPECT_GT(tp->seconds, 0) << c.name;
    EXPECT_DOUBLE_EQ(tp->burnDepth, 6.01);
    expectLaserMoves(*tp, c.z, c.powers, c.name);
  }
  // A, B, A, B, A, B with a rapid before each; one square three times with none between.
  ToolpathPtr ab = laserCutToolpath(std::vector<Path>{a, b}, laser(), three, laserSetup(), "", {});
  // A run is one rapid and four edges, so the rapids stand five moves apart, and their x
  // alternates between 0 and 30.
  std::vector<int> runStarts;
  for (std::size_t i = 0; i < ab->moves.size(); ++i)
    if (ab->moves[i].kind == mkRapid) runStarts.push_back(static_cast<int>(i));
  ASSERT_EQ(runStarts.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(ab->moves[runStarts[k]].x, k % 2 ? 30 : 0);
  for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(runStarts[k] - runStarts[k - 1], 5);
  ToolpathPtr one = laserCutToolpath(std::vector<Path>{a}, laser(), three, laserSetup(), "", {});
  // One rapid and three rounds of four edges make 13 moves, and each edge equals the same one in
  // the first round: move 6 matches move (6 - 1) % 4 + 1 = 2.
  ASSERT_EQ(one->moves.size(), 13u);
  for (std::size_t i = 1; i < 13; ++i) EXPECT_EQ(one->moves[i], one->moves[(i - 1) % 4 + 1]);

  // A depth given in simDepth replaces the one from the stock. The conventional direction turns
  // both vectors round: the open one runs from its end and the closed one clockwise.
  LaserCutParams shallow;
  shallow.simDepth = 0.4;
  shallow.direction = cdConventional;
  Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 0}, {5, 5}}, false);
  ToolpathPtr back = laserCutToolpath(std::vector<Path>{open, square(20, 0, 5)}, laser(), shallow,
                                      laserSetup(), "", {});
  EXPECT_DOUBLE_EQ(back->burnDepth, 0.4);
  ASSERT_EQ(back->moves.size(), 8u);
  EXPECT_EQ(moveEnd(back->moves[0]).x, 5);  // the open vector from its last vertex
  EXPECT_EQ(moveEnd(back->moves[0]).y, 5);
  Polyline course;  // the square clockwise
  for (int i = 3; i < 8; ++i) course.push_back({back->moves[i].x, back->moves[i].y});
  EXPECT_LT(polygonArea(course), -24);

  ToolpathPtr none = laserCutToolpath({}, laser(), shallow, laserSetup(), "", {});
  EXPECT_TRUE(none->moves.empty());
  EXPECT_DOUBLE_EQ(none->burnDepth, 0.4);
}

TEST(LaserCut, HandPlacedTabMatchedToTheOffsetChain) {
  LaserCutParams p;
  // The tab is placed on the drawn square but cut from the chain 0.05 outside it, so it must be
  // centred at x = 100.05 with y still 20. With no tab power given it becomes a travel of the
  // tab's length, 1.
  p.side = csOutside;
  p.tabs = p.manualTabs = true;
  p.tabSize = 1;
  p.tabPositions = {{5, 0.3}};  // 120 mm round the square from (0, 0): (100, 20)
  std::vector<std::int64_t> ids = {5};
  ToolpathPtr tp =
      laserCutToolpath(std::vector<Path>{square(0, 0, 100)}, laser(), p, laserSetup(), "", ids);
  int gaps = 0;
  // Move 0 is the approach from home, not a gap, so the count starts after it.
  for (std::size_t i = 1; i < tp->moves.size(); ++i) {
    if (tp->moves[i].kind != mkRapid) continue;
    Vec3 from = moveEnd(tp->moves[i - 1]), to = moveEnd(tp->moves[i]);
    EXPECT_NEAR((from.x + to.x) / 2, 100.05, 1e-6);
    EXPECT_NEAR((from.y + to.y) / 2, 20, 1e-3);
    EXPECT_NEAR(length(Vec2{to.x - from.x, to.y - from.y}), 1, 1e-6);
    ++gaps;
  }
  EXPECT_EQ(gaps, 1);
}

TEST(LaserCut, ArcsSplitByTabsAndDashesReadBackByRs274) {
  LaserCutParams tabbed;
  tabbed.tabs = tabbed.manualTabs = true;
  tabbed.tabSize = 2;
  tabbed.tabPower = 20;
  // The doubled position asks for the same two cuts twice, which must not leave an arc piece of no
  // length. Tabs burn at power 20 here, so their arcs stay arcs and are not replaced by travels.
  tabbed.tabPositions = {{1, 0.1}, {1, 0.1}, {1, 0.6}, {2, 0.3}};
  LaserCutParams dashed;
  dashed.perforate = true;
  dashed.perfCut = 1.3;
  dashed.perfSkip = 0.6;
  LaserCutParams outside = tabbed;
  outside.side = csOutside;
  std::vector<Path> paths = {quarterArcCircle(10), roundedRectPath(30, -10, 25, 20, 4)};
  std::vector<std::int64_t> ids = {1, 2};
  for (const LaserCutParams& p : {tabbed, dashed, outside}) {
    ToolpathPtr tp = laserCutToolpath(paths, laser(), p, laserSetup(), "", ids);
    test::Rs274Result run = test::runRs274(test::movesToNgc(*tp, {}));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("rror"), std::string::npos) << run.output.substr(0, 400);
    // An arc's sweep depends on where it starts, which a move does not hold, so the start is kept
    // beside each arc here, and the previous point is tracked for the interpreter's moves.
    std::vector<const Move*> ours;
    std::vector<Vec3> starts;
    Vec3 at = toolpathHome(*tp);
    for (const Move& m : tp->moves) {
      if (m.kind == mkArcCW || m.kind == mkArcCCW) ours.push_back(&m), starts.push_back(at);
      at = moveEnd(m);
    }
    std::vector<test::CanonMove> arcs;
    double px = 0, py = 0;
    std::vector<double> canonSweeps;
    for (const test::CanonMove& m : run.moves) {
      if (m.kind == test::CanonKind::arc)
        arcs.push_back(m), canonSweeps.push_back(test::canonSweep(px, py, m));
      px = m.x, py = m.y;
    }
    // Uncut, the circle and the rounded rectangle have four arcs each, so 12 on the line shows
    // that cuts were made.
    ASSERT_GE(ours.size(), p.side == csOnLine ? 12u : 4u);
    ASSERT_EQ(arcs.size(), ours.size());
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      EXPECT_NEAR(arcs[k].x, ours[k]->x, 1e-4);
      EXPECT_NEAR(arcs[k].y, ours[k]->y, 1e-4);
      double sweep = arcSweep(starts[k], *ours[k]);
      // 4.8 is just above three quarters of a turn, 4.71, and well below a whole one, 6.28.
      EXPECT_LT(std::abs(sweep), 4.8) << "no arc piece reads as a whole turn";
      EXPECT_NEAR(canonSweeps[k], sweep, 2e-3) << k;
    }
  }
}

TEST(LaserCut, WobbleCirclesAtHalfItsSizeWithOneTurnPerStep) {
  Move rapid, feed;
  rapid.kind = mkRapid;
  feed.kind = mkFeed;
  feed.x = 10;
  feed.power = 50;
  std::vector<Move> line = {rapid, feed};
  std::vector<Move> w = wobbleMoves(line, {-5, 0, 0}, 0.05, 0.1);
  // Points are spaced at a sixteenth of the smaller of step and size: 0.05 / 16 = 0.003125, so a
  // line of 10 takes 3200 moves after the rapid. That is 200 whole turns, so the last point lies
  // at angle 0, half the size beyond the line's end.
  ASSERT_EQ(w.size(), 3201u);
  EXPECT_NEAR(w.back().x, 10.05, 1e-9);
  EXPECT_NEAR(w.back().y, 0, 1e-9);

  // A line, a quarter arc and a line, then beam off and a line again.
  std::vector<Move> moves(6);
  moves[0].kind = mkRapid;
  moves[0].z = 2;
  moves[1] = {mkFeed, 4, 0, 2, 0, 0, 0, 40};
  moves[2] = {mkArcCCW, 6, 2, 2, 4, 2, 0, 40};
  moves[3] = {mkFeed, 6, 5, 2, 0, 0, 0, 40};
  moves[4] = {mkRapid, 0, 7, 2};
  moves[5] = {mkFeed, 3, 7, 2, 0, 0, 0, 40};
  double step = 0.3, size = 0.2;
  std::vector<Move> out = wobbleMoves(moves, {0, 0, 2}, step, size);
  Vec3 cur{0, 0, 2};
  std::size_t k = 0;
  // The circle starts each burning stretch at angle 0.
  double turn = 0, travel = 0, lastAngle = 0;
  for (const Move& m : moves) {
    if (m.kind == mkRapid) {
      ASSERT_EQ(out[k++], m);
      // The turn is checked over the whole stretch between rapids, since the circle runs on
      // through the joints of line and arc instead of starting again at each move.
      EXPECT_NEAR(turn, 2 * std::numbers::pi * travel / step, 1e-6);
      turn = travel = lastAngle = 0;
      cur = moveEnd(m);
      continue;
    }
    double d = moveLength(cur, m);
    // The number of pieces is rounded up for each move by itself: the first line, 4 long, takes 4
    // / (0.2 / 16) = 320.
    auto n = static_cast<std::size_t>(std::ceil(d / (std::min(step, size) / 16)));
    for (std::size_t i = 1; i <= n; ++i, ++k) {
      Vec2 base = pointAlongMove(cur, m, double(i) / double(n));
      Vec2 off{out[k].x - base.x, out[k].y - base.y};
      EXPECT_NEAR(length(off), size / 2, 1e-9);
      EXPECT_EQ(out[k].z, 2);
      EXPECT_EQ(out[k].power, 40);
      double angle = std::atan2(off.y, off.x);
      // atan2 jumps by a whole turn at pi, and the remainder folds that away. It works because
      // neighbouring points are far less than half a turn apart, about 0.26 radians here.
      turn += std::remainder(angle - lastAngle, 2 * std::numbers::pi);
      lastAngle = angle;
    }
    travel += d;
    cur = moveEnd(m);
  }
  EXPECT_EQ(k, out.size());
  EXPECT_NEAR(turn, 2 * std::numbers::pi * travel / step, 1e-6);
}

TEST(LaserCut, SettingsThatAskForTooManyMovesAreNamed) {
  // Each setting alone asks for an enormous number of moves: a wobble step of 1e-7 means pieces of
  // 6.25e-9, or 6.4e11 of them along the 4000 round the square. The refusal must come as a
  // ValueError whose text names the setting.
  LaserCutParams passes;
  passes.passes = std::numeric_limits<std::int64_t>::max();
  LaserCutParams wobble;
  wobble.wobble = true;
  wobble.wobbleStep = 1e-7;
  wobble.wobbleSize = 1e300;
  LaserCutParams tabs;
  tabs.tabs = true;
  tabs.tabCount = 4'000'000'000'000'000'000;
  for (auto [p, word] : {std::pair{passes, "passes"}, {wobble, "wobble"}, {tabs, "tab"}}) {
    try {
      laserCutToolpath(std::vector<Path>{square(0, 0, 1000)}, laser(), p, laserSetup(), "", {});
      ADD_FAILURE() << word;
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace torlen
