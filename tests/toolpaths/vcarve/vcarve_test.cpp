// Oracles: fontTools gives the glyph outlines of DejaVu Sans and Serif; shapely measures the
// distance from every sampled point of the carve to the shape's boundary and buffers the floor
// moves against the shape's own buffers.

#include "toolpaths/vcarve/vcarve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "geometry/exact/exact.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/pocket/footprints.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

using nlohmann::json;

// Each word as "W <label>" followed by its outline: "M x y", "L x y", "Q cx cy x y", "Z", in
// mm with the cap height 10.
constexpr const char* kGlyphScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen
class Pen(BasePen):
    def __init__(self, glyphs, dx, k):
        BasePen.__init__(self, glyphs); self.dx = dx; self.k = k
    def t(self, p): return '%r %r' % ((p[0] + self.dx) * self.k, p[1] * self.k)
    def _moveTo(self, p): print('M ' + self.t(p))
    def _lineTo(self, p): print('L ' + self.t(p))
    def _qCurveToOne(self, c, p): print('Q ' + self.t(c) + ' ' + self.t(p))
    def _curveToOne(self, a, b, p): raise SystemExit('cubic in a TrueType font')
    def _closePath(self): print('Z')
for line in open(sys.argv[1]):
    path, word = line.rstrip('\n').split('\t')
    font = TTFont(path)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    bounds = BoundsPen(glyphs)
    glyphs[cmap[ord('H')]].draw(bounds)
    k = 10.0 / bounds.bounds[3]
    print('W ' + word)
    x = 0
    for ch in word:
        g = glyphs[cmap[ord(ch)]]
        g.draw(Pen(glyphs, x, k))
        x += g.width
)";

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// The words' outlines as paths; each quadratic segment the equal cubic.
std::vector<std::vector<Path>> glyphWords(
    const std::vector<std::pair<std::string, std::string>>& words) {
  std::string input;
  for (const auto& [font, word] : words) input += font + "\t" + word + "\n";
  std::istringstream in(test::runPythonOracle(kGlyphScript, input));
  std::vector<std::vector<Path>> out;
  std::string op;
  Vec2 at;
  while (in >> op) {
    if (op == "W") {
      std::string label;
      in >> label;
      out.emplace_back();
    } else if (op == "M") {
      in >> at.x >> at.y;
      out.back().push_back(newPath(true));
      addVertex(out.back().back(), at);
    } else if (op == "L") {
      Vec2 p;
      in >> p.x >> p.y;
      lineTo(out.back().back(), p);
      at = p;
    } else if (op == "Q") {
      Vec2 c, p;
      in >> c.x >> c.y >> p.x >> p.y;
      bezierTo(out.back().back(), at + (2.0 / 3) * (c - at), p + (2.0 / 3) * (c - p), p);
      at = p;
    } else if (op == "Z") {
      closePath(out.back().back());
    }
  }
  return out;
}

// Fine polygons of the paths for shapely: Beziers at 64 points each.
PolygonSet finePolygons(const std::vector<Path>& paths) {
  PolygonSet out;
  for (const Path& path : paths) out.push_back(flattenPath(path, 0.0005));
  return out;
}

ToolPtr vBit(double angle, double diameter, double tip, double passDepth = 0) {
  ToolPtr t = newTool("V-bit", tip > 0 ? tkEngraving : tkVBit, diameter);
  t->includedAngle = angle;
  t->tipDiameter = tip;
  t->passDepth = passDepth;
  t->stepover = 0.5;
  t->feedRate = 1000;
  t->plungeRate = 300;
  return t;
}

CutSetup carveSetup(bool stayDown) {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -20;
  s.homeY = -20;
  s.cutOrder.stayDown = stayDown;
  return s;
}

// The cutting runs of the toolpath: the feed moves from each plunge to the next move that is
// not a feed, sampled every step along their length (ends included).
std::vector<Vec3> runSamples(const Toolpath& tp, double step) {
  std::vector<Vec3> out;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    Vec3 end = moveEnd(m);
    if (m.kind == mkFeed) {
      Vec3 d = end - at;
      double len = std::hypot(d.x, d.y);
      int n = std::max(1, static_cast<int>(std::ceil(len / step)));
      for (int i = 0; i <= n; ++i) out.push_back(at + d * (static_cast<double>(i) / n));
    }
    at = end;
  }
  return out;
}

// The distance of each point to the boundary of the polygons (even-odd), negative outside.
constexpr const char* kVCarveDistanceScript = R"(
import json, sys
from shapely.geometry import Polygon, Point
from shapely.prepared import prep
data = json.load(open(sys.argv[1]))
for case in data:
    region = Polygon()
    for ring in case['rings']:
        region = region.symmetric_difference(Polygon(ring))
    edge = region.boundary
    inside = prep(region.buffer(1e-6))
    print(' '.join(repr(edge.distance(Point(x, y)) * (1 if inside.contains(Point(x, y)) else -1))
                   for x, y in case['points']))
)";

json ringsJson(const PolygonSet& set) {
  json rings = json::array();
  for (const Polyline& ring : set) {
    json r = json::array();
    for (Vec2 p : ring) r.push_back({p.x, p.y});
    rings.push_back(r);
  }
  return rings;
}

struct ReachCase {
  std::string name;
  std::vector<Path> paths;
  ToolPtr tool;
  double flatDepth = 0;  // 0: none
};

// The flanks touch both edges wherever the depth is not limited and never reach past them;
// every run lies inside the shape; a tip wider than the stroke stays at the surface.
TEST(VCarve, FlanksTouchBothEdgesOfLettersAndShapes) {
  std::vector<std::vector<Path>> words =
      glyphWords({{kSans, "Bog"}, {kSerif, "WAVE"}, {kSerif, "&"}, {kSans, "&e"}});
  ASSERT_EQ(words.size(), 4u);
  std::vector<Path> strip{rectPath(0, 0, 40, 3)};
  std::vector<Path> circle{circlePath({0, 0}, 2.5)};
  std::vector<ReachCase> cases = {
      {"Sans Bog 90", words[0], vBit(90, 12.7, 0)},
      {"Serif WAVE 60", words[1], vBit(60, 12.7, 0)},
      {"Serif & 90 tip", words[2], vBit(90, 12.7, 0.3)},
      {"Sans &e 60 tip", words[3], vBit(60, 12.7, 0.2)},
      {"Serif WAVE engraving", words[1], vBit(30, 3.175, 0.9)},
      {"strip 90", strip, vBit(90, 12.7, 0)},
      {"circle 60 tip", circle, vBit(60, 12.7, 0.25)},
      {"Sans Bog 60 flat", words[0], vBit(60, 12.7, 0), 0.6},
  };
  json input = json::array();
  std::vector<std::vector<Vec3>> samples;
  std::vector<double> limits;
  for (const ReachCase& c : cases) {
    VCarveParams p = defaultVCarveParams();
    p.sampling = 0.05;
    if (c.flatDepth > 0) p.useFlatDepth = true, p.flatDepth = c.flatDepth;
    std::vector<ToolpathPtr> tps = calcVCarve(c.paths, c.tool, p, carveSetup(false), c.name);
    ASSERT_EQ(tps.size(), 1u) << c.name;
    EXPECT_EQ(tps[0]->opKind, "V-Carve");
    EXPECT_GT(tps[0]->seconds, 0);
    // Each run ends with a rise to safe Z at its last point.
    for (std::size_t i = 0; i + 1 < tps[0]->moves.size(); ++i) {
      const Move &m = tps[0]->moves[i], &next = tps[0]->moves[i + 1];
      if (c.flatDepth == 0 && m.kind == mkFeed && next.kind != mkFeed) {
        EXPECT_EQ(next.kind, mkRapid);
        EXPECT_EQ(next.z, 5);
        EXPECT_EQ(next.x, m.x);
        EXPECT_EQ(next.y, m.y);
      }
    }
    samples.push_back(runSamples(*tps[0], 0.05));
    limits.push_back(c.flatDepth > 0 ? c.flatDepth : 1e9);
    json points = json::array();
    for (Vec3 q : samples.back()) points.push_back({q.x, q.y});
    input.push_back({{"rings", ringsJson(finePolygons(c.paths))}, {"points", points}});
  }
  std::istringstream out(test::runPythonOracle(kVCarveDistanceScript, input.dump()));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    const Tool& tool = *cases[k].tool;
    double tip = tool.tipDiameter / 2, t = std::tan(halfAngle(tool));
    int touching = 0, bad = 0;
    double worst = 0;
    for (Vec3 q : samples[k]) {
      double d;
      out >> d;
      ASSERT_GT(d, -0.011) << "outside the shape at " << q.x << ',' << q.y;
      double depth = -q.z;
      EXPECT_GE(depth, -1e-9);
      EXPECT_LE(depth, limits[k] + 1e-9);
      // At the surface, within the 0.005 mm the runs are thinned to: only where the tip is
      // wider than the shape.
      if (depth < 0.005) {
        if (d > tip + 0.03) ++bad;
        continue;
      }
      double reach = tip + depth * t;
      bool limited = depth > limits[k] - 1e-9;
      double err = limited ? std::max(0.0, reach - d) : std::abs(reach - d);
      worst = std::max(worst, err);
      if (err > 0.03 && ++bad < 4)
        ADD_FAILURE() << q.x << ',' << q.y << " depth " << depth << " reach " << reach << " d "
                      << d;
      ++touching;
    }
    EXPECT_EQ(bad, 0) << "worst " << worst;
    EXPECT_GT(touching, 100);
  }
}

struct FloorCase {
  std::string name;
  std::vector<Path> paths;
  ToolPtr tool;
  double flatDepth = 0;  // 0: the bit's full depth
  double mill = 0;       // clearance tool diameter, 0 for none
  bool expectClear = false;
  bool stayDown = false;
};

// No move below the depth limit; the floor footprints cover the flat area; the clearance
// toolpath comes first exactly when its tool fits.
TEST(VCarve, FlatFloorsAreClearedByTheBitAndTheClearanceTool) {
  std::vector<FloorCase> cases = {
      {"rectangle at full depth", {rectPath(0, 0, 20, 8)}, vBit(90, 6, 0)},
      {"rectangle flat", {rectPath(0, 0, 20, 8)}, vBit(90, 12.7, 0), 1, 4, true},
      {"rectangle flat, mill too big", {rectPath(0, 0, 20, 8)}, vBit(90, 12.7, 0), 1, 7},
      {"letter O flat", glyphWords({{kSans, "O"}})[0], vBit(60, 12.7, 0.2), 0.3, 0.4, true, true},
      {"ring flat", {circlePath({0, 0}, 9), circlePath({0, 0}, 3)}, vBit(60, 12.7, 0.2), 1.2},
  };
  for (const FloorCase& c : cases) {
    SCOPED_TRACE(c.name);
    VCarveParams p = defaultVCarveParams();
    if (c.flatDepth > 0) p.useFlatDepth = true, p.flatDepth = c.flatDepth;
    if (c.mill > 0) {
      p.clearanceTool = newTool("Mill", tkEndMill, c.mill);
      p.clearanceTool->stepover = 0.4 * c.mill;
      p.clearanceTool->passDepth = 0.4;
    }
    std::vector<ToolpathPtr> tps = calcVCarve(c.paths, c.tool, p, carveSetup(c.stayDown), "V");
    ASSERT_EQ(tps.size(), c.expectClear ? 2u : 1u);
    const Tool& tool = *c.tool;
    double tip = tool.tipDiameter / 2, t = std::tan(halfAngle(tool));
    double m = c.flatDepth > 0 ? c.flatDepth : (toolRadius(tool) - tip) / t;
    for (const ToolpathPtr& tp : tps) {
      for (const Move& mv : tp->moves) EXPECT_GE(mv.z, -m - 1e-9);
    }
    // The ridge the floor stepover leaves, plus the 0.004 mm within which offsets are simplified.
    json segs = test::levelSegments(*tps.back(), -m, tip + 0.05 * t + 0.004);
    if (c.expectClear) {
      EXPECT_EQ(tps[0]->name, "V [Clear]");
      EXPECT_EQ(tps[0]->tool, p.clearanceTool);
      for (const json& s : test::levelSegments(*tps[0], -m, c.mill / 2)) segs.push_back(s);
    }
    // Inside the shape less the allowance 0, covering the flat area grown back by nothing.
    json checks = json::array({{{"segs", segs}, {"inside", 0.0}, {"cover", {t * m + tip, 0.0}}}});
    std::vector<test::FootprintResult> got = test::footprints(finePolygons(c.paths), checks);
    EXPECT_LT(got[0].uncovered, 0.005);
    EXPECT_LT(got[0].outside, 0.01);
  }
}

// Stage e never goes below e b / n before the stages above it are done, and its floor clears
// what is wider than the bit there.
TEST(VCarve, DeepCarvesAreCutInStages) {
  std::vector<Path> rect{rectPath(0, 0, 16, 6)};
  ToolPtr tool = vBit(90, 12.7, 0, 1.1);  // the carve is 3 deep: three stages
  VCarveParams p = defaultVCarveParams();
  p.sampling = 0.05;
  int rises[2] = {0, 0};
  for (bool stayDown : {false, true}) {
    SCOPED_TRACE(stayDown);
    std::vector<ToolpathPtr> tps = calcVCarve(rect, tool, p, carveSetup(stayDown), "V");
    ASSERT_EQ(tps.size(), 1u);
    const Toolpath& tp = *tps[0];
    for (int e = 1; e <= 2; ++e) {
      // The stage's floor height: the carve is a little under 3 deep, as the medial radii fall
      // short of the half width by the sampling's sagitta.
      double z = 0;
      for (const Move& m : tp.moves)
        if (m.kind == mkFeed && std::abs(m.z + e) < 1e-3) z = m.z;
      ASSERT_NE(z, 0) << "stage " << e;
      std::size_t lastAt = 0, firstBelow = tp.moves.size();
      for (std::size_t i = 0; i < tp.moves.size(); ++i) {
        if (std::abs(tp.moves[i].z - z) < 1e-9) lastAt = i;
        if (tp.moves[i].z < z - 1e-6) firstBelow = std::min(firstBelow, i);
      }
      EXPECT_LT(lastAt, firstBelow) << "stage " << e;
      ASSERT_GT(lastAt, 0u);
      // Its floor: moves at the stage depth, spaced by the stage step.
      json segs = json::array();
      for (const json& s : test::levelSegments(tp, z, 0.5 + 0.01)) segs.push_back(s);
      json checks = json::array({{{"segs", segs}, {"inside", 0.0}, {"cover", {-z, 0.0}}}});
      std::vector<test::FootprintResult> got = test::footprints(finePolygons(rect), checks);
      EXPECT_LT(got[0].uncovered, 0.005) << "stage " << e;
    }
    // Staying down, every move below the surface lies inside the shape.
    PolygonSet shape = finePolygons(rect);
    for (const Move& m : tp.moves) {
      if (m.z < -1e-9) {
        EXPECT_TRUE(pointInPolygons(shape, {m.x, m.y})) << m.x << ',' << m.y;
      }
    }
    for (const Move& m : tp.moves) rises[stayDown] += m.kind == mkRapid && m.z == 5;
  }
  EXPECT_LT(rises[1], rises[0]) << "staying down links runs that meet";
}

TEST(VCarve, TimesOfTheCallLeaveItsMovesAlone) {
  std::vector<Path> rect{rectPath(0, 0, 16, 6)};
  ToolPtr tool = vBit(90, 12.7, 0, 1.1);
  VCarveParams p = defaultVCarveParams();
  std::vector<ToolpathPtr> plain = calcVCarve(rect, tool, p, carveSetup(false), "V");
  VCarveTimes times{-1, -1};
  std::vector<ToolpathPtr> timed = calcVCarve(rect, tool, p, carveSetup(false), "V", &times);
  ASSERT_EQ(timed.size(), plain.size());
  EXPECT_EQ(timed[0]->moves, plain[0]->moves);
  // The medial axis is timed within the call, on the same clock.
  EXPECT_GE(times.medialAxisMs, 0);
  EXPECT_LE(times.medialAxisMs, times.totalMs);
  // An empty region returns early and still gives its times.
  times = {-1, -1};
  calcVCarve({}, tool, p, carveSetup(false), "V", &times);
  EXPECT_EQ(times.medialAxisMs, 0);
  EXPECT_GE(times.totalMs, 0);
}

TEST(VCarve, EmptyRegionsBoundsAndRefusedTools) {
  ToolPtr tool = vBit(60, 12.7, 0);
  std::vector<Path> open{pathFromPoints(Polyline{{0, 0}, {10, 0}}, false)};
  std::vector<ToolpathPtr> none =
      calcVCarve(open, tool, defaultVCarveParams(), carveSetup(true), "V");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0]->moves.empty());
  EXPECT_EQ(none[0]->seconds, 0);

  std::vector<Path> rect{rectPath(0, 0, 20, 8)};
  // A pass depth that asks for millions of stages, a sampling for billions of samples.
  ToolPtr fine = vBit(60, 12.7, 0, 1e-6);
  EXPECT_THROW(calcVCarve(rect, fine, defaultVCarveParams(), carveSetup(true), "V"), ValueError);
  VCarveParams p = defaultVCarveParams();
  p.sampling = 1e-6;
  EXPECT_THROW(calcVCarve(rect, tool, p, carveSetup(true), "V"), ValueError);
  // A clearance tool without a stepover is refused, and nothing comes back.
  p = defaultVCarveParams();
  p.useFlatDepth = true;
  p.flatDepth = 1;
  p.clearanceTool = newTool("Mill", tkEndMill, 3);
  p.clearanceTool->stepover = 0;
  EXPECT_THROW(calcVCarve(rect, tool, p, carveSetup(true), "V"), ValueError);
}

// Indexing the boundary segments leaves every link height as it was.
TEST(VCarve, LinkHeightsWithTheSegmentGridAreTheSame) {
  std::vector<Path> word = glyphWords({{kSerif, "Bog"}})[0];
  PolygonSet region = closedPathsToPolygons(word, 0.01);
  LinkContext ctx;
  ctx.tipRadius = 0.1;
  ctx.halfAngle = 30 * M_PI / 180;
  for (const Polyline& ring : region)
    for (std::size_t i = 0; i < ring.size(); ++i)
      ctx.boundary.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
  ctx.step = 0.05;
  ctx.carveTop = 0;
  ctx.feedRate = 1000;
  ctx.plungeRate = 300;
  SegmentGrid grid = buildSegmentGrid(region, 1.0);
  LinkContext indexed = ctx;
  indexed.grid = &grid;
  std::mt19937 rng(203);
  Rect box = polylinesBounds(region);
  std::uniform_real_distribution<double> x(box.minX, box.maxX), y(box.minY, box.maxY), z(-2, 0),
      step(-1.5, 1.5);
  int finite = 0;
  for (int i = 0; i < 3000; ++i) {
    Vec3 a{x(rng), y(rng), z(rng)};
    Vec3 b{a.x + step(rng), a.y + step(rng), z(rng)};
    double depth = 2 * std::abs(z(rng));
    double plain = linkHeight(a, b, depth, ctx);
    double fast = linkHeight(a, b, depth, indexed);
    // The grid measures squared distances: the same up to rounding.
    if (std::isfinite(plain)) {
      EXPECT_NEAR(fast, plain, 1e-12) << i;
    } else {
      EXPECT_EQ(fast, plain) << i;
    }
    finite += std::isfinite(plain);
  }
  EXPECT_GT(finite, 50);
}

// Oracle: the plain scan over every run for each pick, taking a run only when strictly nearer,
// the first point tested before the last.
TEST(VCarve, RunOrderIsTheNearestEndScan) {
  std::mt19937 rng(2030);
  for (int round = 0; round < 30; ++round) {
    std::uniform_real_distribution<double> coord(-50, round % 3 == 0 ? -49.9 : 50);
    std::uniform_int_distribution<int> grid(0, 6);
    std::vector<std::pair<Vec2, Vec2>> ends;
    int n = 1 + round * 17;
    for (int i = 0; i < n; ++i) {
      // Every fifth on a coarse lattice, so that equal distances and shared points occur.
      if (i % 5 == 0)
        ends.push_back({{1.0 * grid(rng), 1.0 * grid(rng)}, {1.0 * grid(rng), 1.0 * grid(rng)}});
      else
        ends.push_back({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}});
    }
    Vec2 from{round % 2 ? 400.0 : 0.0, -3};
    std::vector<RunPick> expected;
    std::vector<bool> done(ends.size(), false);
    Vec2 at = from;
    for (int k = 0; k < n; ++k) {
      double best = INFINITY;
      RunPick pick;
      for (std::size_t i = 0; i < ends.size(); ++i) {
        if (done[i]) continue;
        for (bool last : {false, true}) {
          Vec2 p = last ? ends[i].second : ends[i].first;
          double d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
          if (d < best) best = d, pick = {i, last};
        }
      }
      done[pick.index] = true;
      expected.push_back(pick);
      at = pick.reversed ? ends[pick.index].first : ends[pick.index].second;
    }
    std::vector<RunPick> got = runOrder(ends, from);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].index, expected[k].index) << round << " pick " << k;
      ASSERT_EQ(got[k].reversed, expected[k].reversed) << round << " pick " << k;
    }
  }
  EXPECT_TRUE(runOrder({}, {0, 0}).empty());
}

TEST(VCarve, SimplifyKeepsTheEndsAndThePointsPastTheTolerance) {
  std::vector<Vec3> line{{0, 0, 0}, {1, 0, -0.004}, {2, 0, 0}, {3, 0, -0.2}, {4, 0, 0}};
  EXPECT_EQ(simplifyPolyline3d(line, 0.005),
            (std::vector<Vec3>{{0, 0, 0}, {2, 0, 0}, {3, 0, -0.2}, {4, 0, 0}}));
  std::vector<Vec3> two{{0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(simplifyPolyline3d(two, 1), two);
  // Back and forth is not kept for its own sake.
  std::vector<Vec3> back{{0, 0, 0}, {2, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(simplifyPolyline3d(back, 1.5), (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}));
}

}  // namespace
}  // namespace torlen
