// Keeping calculated toolpaths out of avoid areas: Profile and Drill toolpaths after the cut-order
// pass, measured with shapely against the areas and our grown rings.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/drillengrave/drillengrave.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/params/params.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

CutSetup setup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -30;
  s.homeY = -30;
  s.homeZ = 20;
  return s;
}

ToolpathPtr lineCuts(const std::vector<std::vector<Vec3>>& cuts) {
  ToolpathPtr tp = newToolpath("Cuts", "Profile", test::endMill(6));
  tp->homeX = -30, tp->homeY = -30;
  for (const auto& cut : cuts) {
    travelAtSafeZ(*tp, cut[0].x, cut[0].y);
    addPlunge(*tp, cut[0], 300);
    for (std::size_t i = 1; i < cut.size(); ++i) addFeed(*tp, cut[i], 900);
    addRapid(*tp, cut.back().x, cut.back().y, tp->safeZ);
  }
  updateToolpathSeconds(*tp, 3000);
  return tp;
}

// Every rapid that starts below safe Z goes straight up, and none moving in X or Y is low.
void expectRisesStraightUp(const Toolpath& tp, const char* what) {
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    if (m.kind == mkRapid && (std::abs(m.x - at.x) > 1e-9 || std::abs(m.y - at.y) > 1e-9)) {
      EXPECT_GE(at.z, tp.safeZ - 1e-9) << what << " rapid from " << at.x << " " << at.y;
      EXPECT_GE(m.z, tp.safeZ - 1e-9) << what << " rapid to " << m.x << " " << m.y;
    }
    at = moveEnd(m);
  }
}

TEST(KeepOut, EdgeCasesOfThePass) {
  // A clamp of 10 x 10 grown by 3 + 1 + 0.02 over x 16..34.
  std::vector<AvoidArea> clamp = {{{test::rectRing(20, -5, 30, 5)}, 1, false}};
  const double lo = 20 - 4.02, hi = 30 + 4.02;

  // Without areas, or with none in reach, nothing changes, the time included.
  ToolpathPtr far = lineCuts({{{0, 20, -2}, {50, 20, -2}}});
  ToolpathPtr before = std::make_shared<Toolpath>(*far);
  AvoidResult none = applyAvoidAreas(*far, {});
  EXPECT_EQ(none.leftOut, 0);
  EXPECT_EQ(test::dumpMoves(*far), test::dumpMoves(*before));
  AvoidResult untouched = applyAvoidAreas(*far, clamp);
  EXPECT_EQ(untouched.leftOut, 0);
  EXPECT_EQ(untouched.blocked, 0);
  EXPECT_EQ(test::dumpMoves(*far), test::dumpMoves(*before));
  EXPECT_EQ(far->seconds, before->seconds);

  // A cut through the clamp stops at the grown outline, rises, goes round at safe Z and plunges
  // back at the cut's feed where it leaves; a second cut clear of it is kept whole.
  ToolpathPtr through = lineCuts({{{0, 0, -2}, {50, 0, -3}}, {{0, 20, -2}, {50, 20, -2}}});
  AvoidResult r = applyAvoidAreas(*through, clamp);
  double inside = std::hypot(hi - lo, (hi - lo) / 50);
  EXPECT_NEAR(r.leftOut, inside, 1e-3);
  EXPECT_EQ(r.blocked, 0);
  expectRisesStraightUp(*through, "through");
  std::vector<Move> feeds, plunges;
  for (const Move& m : through->moves) {
    if (m.kind == mkFeed) feeds.push_back(m);
    if (m.kind == mkPlunge) plunges.push_back(m);
  }
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_NEAR(feeds[0].x, lo, 1e-3);
  EXPECT_NEAR(feeds[1].x, 50, 1e-12);
  ASSERT_EQ(plunges.size(), 3u);
  EXPECT_NEAR(plunges[1].x, hi, 1e-3);
  EXPECT_EQ(plunges[1].feed, 900);  // the cut's feed
  EXPECT_NEAR(plunges[1].z, -2 - hi / 50, 1e-4);
  EXPECT_NEAR(through->seconds, toolpathSeconds(*through, 3000), 1e-9);

  // A cut that ends inside and a cut that starts inside, read one after the other: the tool
  // rises at the last kept point, not from inside the area.
  ToolpathPtr split = lineCuts({{{0, 0, -2}, {25, 0, -2}, {25, 1, -2}, {50, 1, -2}}});
  applyAvoidAreas(*split, clamp);
  expectRisesStraightUp(*split, "split");
  // A toolpath ending inside: the tool rises at the last kept point; trailing rapids ending
  // inside are dropped.
  ToolpathPtr ends = lineCuts({{{0, 0, -2}, {25, 0, -2}}});
  addRapid(*ends, 25, 0, 8);
  applyAvoidAreas(*ends, clamp);
  ASSERT_FALSE(ends->moves.empty());
  const Move& last = ends->moves.back();
  EXPECT_EQ(last.kind, mkRapid);
  EXPECT_NEAR(last.x, lo, 1e-3);
  EXPECT_EQ(last.z, 5);

  // A home inside a go-around area: the first rapid has no way round and is counted.
  ToolpathPtr fromInside = lineCuts({{{0, 20, -2}, {10, 20, -2}}});
  fromInside->homeX = 25, fromInside->homeY = 0;
  AvoidResult blocked = applyAvoidAreas(*fromInside, clamp);
  EXPECT_EQ(blocked.blocked, 1);
  EXPECT_EQ(blocked.leftOut, 0);

  // Pass-over: crossing at safe Z stays straight; lower down it lifts first.
  std::vector<AvoidArea> over = {{{test::rectRing(20, -5, 30, 5)}, 0, true}};
  ToolpathPtr high = lineCuts({{{0, 0, -2}, {1, 0, -2}}, {{50, 0, -2}, {51, 0, -2}}});
  std::string highBefore = test::dumpMoves(*high);
  EXPECT_EQ(applyAvoidAreas(*high, over).blocked, 0);
  EXPECT_EQ(test::dumpMoves(*high), highBefore);
  ToolpathPtr low = lineCuts({{{0, 0, -2}, {1, 0, -2}}});
  addRapid(*low, 1, 0, 1);
  addRapid(*low, 50, 0, 1);
  addPlunge(*low, 50, 0, -2, 0);
  applyAvoidAreas(*low, over);
  expectRisesStraightUp(*low, "low");
}

// Per case: area rings "A c passOver" + "P" lines, our cut set "C" lines and go-around rings "G"
// lines, the tool radius "T r", the old cutting segments "O x0 y0 z0 x1 y1 z1" (at 0.01 mm) and
// fine ones "o" (0.001 mm), the new ones "N" / "n", rapids "X x0 y0 z0 x1 y1 z1", "E". Prints
// the least distance of a fine new cut from an area less c + r, the Hausdorff distance between
// the kept lines and the old minus our rings (both as the pass reads them, arcs at 0.01 mm), the
// left-out length, the rapids meeting a go-around ring, and the low rapids meeting the cut set.
constexpr const char* kKeepScript = R"(
import sys, math
from shapely.geometry import MultiLineString
blocks, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'T': cur = {'r': float(w[1]), 'A': [], 'C': [], 'G': [], 'O': [], 'o': [], 'N': [], 'n': [], 'X': []}
    elif w[0] == 'A': cur['A'].append([float(w[1]), []])
    elif w[0] == 'P': cur['A'][-1][1].append(ring_of(w[1:]))
    elif w[0] in 'CG': cur[w[0]].append(ring_of(w[1:]))
    elif w[0] == 'E': blocks.append(cur)
    else: cur[w[0]].append([float(v) for v in w[1:]])
def lines2d(segs):
    return MultiLineString([[(s[0], s[1]), (s[3], s[4])] for s in segs if math.hypot(s[3]-s[0], s[4]-s[1]) > 1e-9])
for b in blocks:
    cut = region(b['C'])
    around = region(b['G'])
    near = 1e9
    for c, rings in b['A']:
        g = unary_union([Polygon(r) for r in rings])
        for s in b['n']:
            seg = LineString([(s[0], s[1]), (s[3], s[4])]) if math.hypot(s[3]-s[0], s[4]-s[1]) > 1e-9 else Point(s[0], s[1])
            near = min(near, g.distance(seg) - (max(c, 0) + b['r']))
    want = lines2d(b['O']).difference(cut)
    hd = want.hausdorff_distance(lines2d(b['N'])) if not want.is_empty else 0.0
    left = 0.0
    for s in b['O']:
        l2 = math.hypot(s[3]-s[0], s[4]-s[1]); l3 = math.dist(s[:3], s[3:])
        if l2 > 1e-12:
            left += LineString([(s[0], s[1]), (s[3], s[4])]).intersection(cut).length * l3 / l2
        elif cut.contains(Point(s[0], s[1])) and cut.boundary.distance(Point(s[0], s[1])) > 1e-5:
            left += l3
    shrunk = around.buffer(-1e-4)
    shrunkCut = cut.buffer(-1e-4)
    blocked = low = 0
    for s in b['X']:
        if math.hypot(s[3]-s[0], s[4]-s[1]) <= 1e-9: continue
        seg = LineString([(s[0], s[1]), (s[3], s[4])])
        if seg.intersects(shrunk): blocked += 1
        if min(s[2], s[5]) < 5 - 1e-9 and seg.intersects(shrunkCut): low += 1
    print('%.9f %.9f %.9f %d %d' % (near, hd, left, blocked, low))
)";

std::string segmentLines(const char* tag, const Toolpath& tp, double tolerance, bool rapids) {
  std::string out;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, tolerance)) {
    Vec3 e = moveEnd(m);
    if ((m.kind == mkRapid) == rapids) {
      std::ostringstream line;
      line.precision(17);
      line << tag << ' ' << at.x << ' ' << at.y << ' ' << at.z << ' ' << e.x << ' ' << e.y << ' '
           << e.z << '\n';
      out += line.str();
    }
    at = e;
  }
  return out;
}

TEST(KeepOut, ProfileAndDrillToolpathsMatchShapely) {
  ProfileParams p = defaultProfileParams();
  p.cutDepth = 6;
  p.passDepth = 3;
  p.lead.kind = lkArc;
  p.lead.length = 3;
  p.tabs.enabled = true;
  p.tabs.count = 2;
  p.tabs.length = 4;
  p.tabs.height = 1.5;
  std::vector<Path> shapes = {pathFromPoints(test::rectRing(0, 0, 40, 25), true),
                              pathFromPoints(test::circleRing({70, 12}, 10), true),
                              pathFromPoints(test::rectRing(0, 40, 80, 55), true)};
  struct Case {
    const char* what;
    ToolpathPtr tp;
    std::vector<AvoidArea> areas;
  };
  DrillParams drill = defaultDrillParams();
  drill.peckDepth = 2;
  drill.dwell = 1;
  std::vector<Path> holes;
  for (int i = 0; i < 8; ++i)
    holes.push_back(pathFromPoints(std::vector<Vec2>{{i * 11.0, 5.0 + (i % 3) * 9}}, false));
  std::vector<Case> cases = {
      {"profile, clamps of both kinds",
       profileToolpath(shapes, test::endMill(6), p, setup(), "P", {}),
       {{{test::turnedRect({40, 20}, 30, 8, 0.4)}, 2, false},
        {{test::circleRing({80, 45}, 4)}, 1, true},
        {{test::rectRing(-12, 30, -4, 60)}, 0.5, false}}},
      {"profile, a screw inside a part",
       profileToolpath(shapes, test::endMill(3), p, setup(), "P", {}),
       {{{test::circleRing({78, 12}, 2)}, 2, false}}},
      {"drill",
       calcDrill(holes, test::endMill(3), drill, setup(), "D"),
       {{{test::circleRing({33, 5}, 2)}, 0.5, false}, {{test::rectRing(46, 10, 52, 30)}, 0, true}}},
  };
  std::string input;
  std::vector<AvoidResult> results;
  std::vector<ToolpathPtr> olds;
  for (Case& c : cases) {
    optimizeCutOrder(*c.tp, defaultCutOrderOptions(), 0);
    ToolpathPtr old = std::make_shared<Toolpath>(*c.tp);
    olds.push_back(old);
    results.push_back(applyAvoidAreas(*c.tp, c.areas));
    double r = toolRadius(*c.tp->tool);
    std::ostringstream t;
    t.precision(17);
    t << "T " << r << "\n";
    input += t.str();
    for (const AvoidArea& a : c.areas) {
      input += "A " + std::to_string(a.clearance) + "\n";
      for (const Polyline& ring : a.polygons) input += test::ringLine("P", ring);
    }
    ObstacleSet around = buildObstacleSet(c.areas, r, false);
    ObstacleSet over = buildObstacleSet(c.areas, r, true);
    PolygonSet both = around.polygons;
    both.insert(both.end(), over.polygons.begin(), over.polygons.end());
    for (const Polyline& ring : unionPolygons(both, frNonZero, kClipScale))
      input += test::ringLine("C", ring);
    for (const Polyline& ring : around.polygons) input += test::ringLine("G", ring);
    input += segmentLines("O", *old, 0.01, false) + segmentLines("o", *old, 0.001, false) +
             segmentLines("N", *c.tp, 0.01, false) + segmentLines("n", *c.tp, 0.001, false) +
             segmentLines("X", *c.tp, 0.01, true) + "E\n";
    test::Rs274Result rs = test::runRs274(test::movesToNgc(*c.tp, {}));
    EXPECT_EQ(rs.exitCode, 0) << c.what << rs.output.substr(0, 300);
    EXPECT_NEAR(c.tp->seconds, toolpathSeconds(*c.tp, 3000), 1e-9) << c.what;
  }
  std::istringstream out(
      test::runPythonOracle(std::string(test::kRegionPython) + kKeepScript, input));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    double near = 0, hd = 1, left = -1;
    int blocked = -1, low = -1;
    out >> near >> hd >> left >> blocked >> low;
    EXPECT_GE(near, -0.002) << cases[i].what;
    EXPECT_LE(hd, 0.01) << cases[i].what;
    EXPECT_GT(results[i].leftOut, 0) << cases[i].what;
    EXPECT_NEAR(results[i].leftOut, left, 1e-3) << cases[i].what;
    EXPECT_EQ(results[i].blocked, blocked) << cases[i].what;
    EXPECT_EQ(low, 0) << cases[i].what;
  }
  // The hole inside the screw's reach is left out whole, pecks and dwell with it.
  const Toolpath& drilled = *cases[2].tp;
  int dwells = 0;
  for (const Move& m : drilled.moves) {
    EXPECT_FALSE(m.kind == mkPlunge && std::abs(m.x - 33) < 1e-9) << "hole at 33 kept";
    dwells += m.dwell > 0;
  }
  EXPECT_EQ(dwells, 7);
}

TEST(KeepOut, ArcsClearStayArcsAndArcsThroughBecomeChords) {
  std::vector<AvoidArea> clamp = {{{test::rectRing(20, -5, 30, 5)}, 1, false}};
  ToolpathPtr tp = newToolpath("Arcs", "Profile", test::endMill(6));
  tp->homeX = -30, tp->homeY = -30;
  for (Vec2 c : {Vec2{0, -20}, Vec2{25, -12}}) {
    travelAtSafeZ(*tp, c.x + 5, c.y);
    addPlunge(*tp, c.x + 5, c.y, -1, 0);
    addArc(*tp, {c.x - 5, c.y, -1}, c, 1, 0);
    addArc(*tp, {c.x + 5, c.y, -1}, c, 1, 0);
    addRapid(*tp, c.x + 5, c.y, 5);
  }
  AvoidResult r = applyAvoidAreas(*tp, clamp);
  EXPECT_GT(r.leftOut, 0);
  // The clear circle keeps both arcs; of the other, the lower half stays clear and stays an arc.
  int clear = 0, through = 0, chords = 0;
  for (const Move& m : tp->moves) {
    if (m.kind == mkArcCW || m.kind == mkArcCCW) {
      (m.cx == 0 && m.cy == -20 ? clear : through) += 1;
      if (m.cx == 25) {
        EXPECT_EQ(m.x, 30);
      }
    }
    chords += m.kind == mkFeed;
  }
  EXPECT_EQ(clear, 2);
  EXPECT_EQ(through, 1);
  EXPECT_GT(chords, 10);
  expectRisesStraightUp(*tp, "arcs");
  EXPECT_EQ(test::runRs274(test::movesToNgc(*tp, {})).exitCode, 0);
}

}  // namespace
}  // namespace torlen
