// Oracles: shapely grows the tabs on its own (buffer, resolution 64) and measures the lifted
// toolpaths against them; rs274 reads every result.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/constants.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/machining3d/machining3d.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/modeltabs/modeltabs_steps.h"
#include "toolpaths/params/params.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// A tab of the width standing out from a part at the site: from `behind` inside to `length`
// out, with the strip from its end 1 mm further.
TabRegion tabAt(TabSite site, double width, double behind, double length, double top) {
  return {orientedRect(site.point, site.direction, width, behind, length), top,
          orientedRect(site.point, site.direction, width, -length, length + 1)};
}

ToolpathPtr tabbedCut(ToolPtr tool) {
  ToolpathPtr tp = newToolpath("Cut", "Profile", std::move(tool));
  tp->homeX = -10, tp->homeY = 0, tp->homeZ = 10;
  return tp;
}

std::string dumpOf(const Toolpath& tp) { return test::dumpMoves(tp); }

TEST(ModelTabs, EdgeCasesOfThePass) {
  ToolPtr mill = test::endMill(6);
  // A tab 4 wide across x 18..22, its top at -2; grown by 3.02 it spans x 14.98..25.02.
  const std::vector<TabRegion> tab = {tabAt({{20, -5}, {0, 1}}, 4, 0, 10, -2)};

  // Above every tab top: nothing changes.
  ToolpathPtr high = tabbedCut(mill);
  addRapid(*high, 0, 0, 5);
  addPlunge(*high, 0, 0, -2, 0);
  addFeed(*high, 40, 0, -1, 0);
  std::string before = dumpOf(*high);
  high->tabsCutPast = 7;
  EXPECT_EQ(applyModelTabs(*high, tab), 0);
  EXPECT_EQ(dumpOf(*high), before);
  EXPECT_EQ(high->tabsCutPast, 0);

  // A feed at -5 across the tab: up at the grown tab's near edge, across at -2, down at its far
  // edge, and the time of the new moves.
  ToolpathPtr across = tabbedCut(mill);
  addRapid(*across, 0, 0, 5);
  addPlunge(*across, 0, 0, -5, 300);
  addFeed(*across, 40, 0, -5, 900);
  EXPECT_EQ(applyModelTabs(*across, tab), 1);
  ASSERT_EQ(across->moves.size(), 7u);
  const struct {
    MoveKind kind;
    double x, z, feed;
  } want[] = {{mkRapid, 0, 5, 0},       {mkPlunge, 0, -5, 300},   {mkFeed, 14.98, -5, 900},
              {mkFeed, 14.98, -2, 900}, {mkFeed, 25.02, -2, 900}, {mkPlunge, 25.02, -5, 900},
              {mkFeed, 40, -5, 900}};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(across->moves[i].kind, want[i].kind) << i;
    EXPECT_NEAR(across->moves[i].x, want[i].x, 1e-3) << i;
    EXPECT_EQ(across->moves[i].z, want[i].z) << i;
    EXPECT_EQ(across->moves[i].feed, want[i].feed) << i;
  }
  EXPECT_NEAR(across->seconds, toolpathSeconds(*across, 3000), 1e-9);

  // A line starting inside the tab below its top first rises straight up at its start.
  ToolpathPtr start = tabbedCut(mill);
  start->homeX = 20, start->homeY = 0, start->homeZ = -5;
  addFeed(*start, 40, 0, -5, 0);
  EXPECT_EQ(applyModelTabs(*start, tab), 1);
  ASSERT_GE(start->moves.size(), 1u);
  EXPECT_EQ(start->moves[0], (Move{mkFeed, 20, 0, -2}));
  // A plunge inside the tab stops at its top.
  ToolpathPtr inside = tabbedCut(mill);
  addRapid(*inside, 20, 0, 5);
  addPlunge(*inside, 20, 0, -5, 0);
  addFeed(*inside, 40, 0, -5, 0);
  EXPECT_EQ(applyModelTabs(*inside, tab), 2);  // the plunge stops at the top, the feed lifts
  ASSERT_GE(inside->moves.size(), 3u);
  EXPECT_EQ(inside->moves[1], (Move{mkPlunge, 20, 0, -2}));
  EXPECT_EQ(inside->moves[2].kind, mkFeed);
  EXPECT_NEAR(inside->moves[2].x, 25.02, 1e-3);
  EXPECT_EQ(inside->moves[2].z, -2);

  // A ramp from above the top down into the tab is cut where it meets the top and goes on level;
  // ending under the tab, the toolpath stays at its top.
  ToolpathPtr ramp = tabbedCut(mill);
  addRapid(*ramp, 10, 0, 0);
  addFeed(*ramp, 20, 0, -4, 0);
  EXPECT_EQ(applyModelTabs(*ramp, tab), 1);
  ASSERT_EQ(ramp->moves.size(), 4u);
  EXPECT_NEAR(ramp->moves[1].x, 14.98, 1e-3);  // the grown tab's edge, still above its top
  EXPECT_NEAR(ramp->moves[2].x, 15, 1e-9);     // -2 reached half way
  EXPECT_EQ(ramp->moves[2].z, -2);
  EXPECT_EQ(ramp->moves[3], (Move{mkFeed, 20, 0, -2}));

  // An arc that dips under the tab becomes chords within 0.01 mm; one above every top stays.
  ToolpathPtr arcs = tabbedCut(mill);
  addRapid(*arcs, 10, 0, 5);
  addPlunge(*arcs, 10, 0, -1, 0);
  addArc(*arcs, {30, 0, -1}, {20, 0}, 0, 0);  // over the top through (20, 10)
  addFeed(*arcs, 30, 0, -5, 0);
  addArc(*arcs, {10, 0, -5}, {20, 0}, 0, 0);  // through (20, -10) and the tab
  const std::vector<TabRegion> tall = {tabAt({{20, -12}, {0, 1}}, 4, 0, 24, -2)};
  EXPECT_GT(applyModelTabs(*arcs, tall), 0);
  EXPECT_EQ(arcs->moves[2], (Move{mkArcCW, 30, 0, -1, 20, 0}));
  Vec3 at = moveEnd(arcs->moves[3]);
  for (std::size_t i = 4; i < arcs->moves.size(); ++i) {
    const Move& m = arcs->moves[i];
    EXPECT_TRUE(m.kind == mkFeed || m.kind == mkPlunge) << i;
    Vec2 mid{(at.x + m.x) / 2, (at.y + m.y) / 2};
    if (m.z == at.z) {
      EXPECT_LE(10 - length(mid - Vec2{20, 0}), 0.0100001) << i;
    }
    at = moveEnd(m);
  }

  // A plunge inside the grown tab stops at its top; the tab's end strip counts once however
  // many passes cross it.
  ToolpathPtr passes = tabbedCut(mill);
  for (double z : {-3.0, -6.0}) {
    // Beyond the grown tab, within its grown end strip.
    addRapid(*passes, 0, 8.5, 5);
    addPlunge(*passes, 0, 8.5, z, 0);
    addFeed(*passes, 40, 8.5, z, 0);
    addRapid(*passes, 40, 8.5, 5);
  }
  addRapid(*passes, 16, 0, 5);
  addPlunge(*passes, 16, 0, -8, 0);
  EXPECT_EQ(applyModelTabs(*passes, tab), 1);
  EXPECT_EQ(passes->tabsCutPast, 1);
  EXPECT_EQ(passes->moves.back(), (Move{mkPlunge, 16, 0, -2}));

  // No tabs, no tool, or tabs of no usable top: nothing.
  ToolpathPtr plain = tabbedCut(mill);
  addFeed(*plain, 40, 0, -5, 0);
  before = dumpOf(*plain);
  EXPECT_EQ(applyModelTabs(*plain, {}), 0);
  std::vector<TabRegion> nan = tab;
  nan[0].top = kNaN;
  EXPECT_EQ(applyModelTabs(*plain, nan), 0);
  plain->tool = nullptr;
  EXPECT_EQ(applyModelTabs(*plain, tab), 0);
  EXPECT_EQ(dumpOf(*plain), before);
}

TEST(ModelTabs, SplitsAndLevels) {
  std::vector<TabRegion> tabs = {tabAt({{0, 0}, {1, 0}}, 2, 0, 4, -1),
                                 tabAt({{2, -1}, {0, 1}}, 2, 0, 4, -3)};
  std::vector<GrownTabRegion> grown = growTabRegions(tabs, 0.02, false);
  ASSERT_EQ(grown.size(), 2u);
  Rect box = tabRegionsBounds(grown);
  EXPECT_NEAR(box.minX, -0.02, 1e-4);
  EXPECT_NEAR(box.maxX, 4.02, 1e-4);
  EXPECT_EQ(tabLevelAt(grown, {2, 0.5}), -1);  // both hold it: the higher top
  EXPECT_EQ(tabLevelAt(grown, {2.5, 1.5}), -3);
  EXPECT_EQ(tabLevelAt(grown, {9, 0}), -kInf);
  std::vector<TabInterval> split = splitByTabRegions(grown, box, {-5, 0.5}, {5, 0.5});
  ASSERT_EQ(split.size(), 3u);
  EXPECT_NEAR(split[0].t1, 0.498, 1e-4);
  EXPECT_EQ(split[1].level, -1);
  EXPECT_NEAR(split[2].t0, 0.902, 1e-4);
  EXPECT_EQ(splitByTabRegions(grown, box, {-5, 9}, {5, 9}).size(), 1u);
  std::vector<TabInterval> point = splitByTabRegions(grown, box, {2.5, 1.5}, {2.5, 1.5});
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(point[0].level, -3);
}

// Reads "T top", "O" and "S" rings per tab, "R r", and per toolpath "B" then old cutting
// segments "o x0 y0 z0 x1 y1 z1" (arcs at 0.001 mm) and coarse ones "c" (0.01 mm), new ones "n",
// "E". Prints per toolpath: the deepest cut below a tab's top inside its grown outline, the 3D
// Hausdorff distance of old and new cuts outside the grown tabs, and the end strips crossed.
constexpr const char* kTabsScript = R"(
import sys, math
import numpy as np
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
from scipy.spatial import cKDTree
tabs, jobs, r = [], [], 0.0
for line in open(sys.argv[1]):
    w = line.split()
    if not w: continue
    v = [float(x) for x in w[1:]]
    if w[0] == 'T': tabs.append({'top': v[0]})
    elif w[0] == 'O': tabs[-1]['outline'] = list(zip(v[0::2], v[1::2]))
    elif w[0] == 'S': tabs[-1]['strip'] = list(zip(v[0::2], v[1::2]))
    elif w[0] == 'R': r = v[0]
    elif w[0] == 'B': jobs.append({'o': [], 'c': [], 'n': []})
    elif w[0] in 'ocn': jobs[-1][w[0]].append(v)
d = r + 0.02
# The grown tabs' round corners lie within 0.6 of the offset's 0.01 mm tolerance of the true
# arc, shapely's within 0.001.
kept = [Polygon(t['outline']).buffer(d - 0.007, resolution=64) for t in tabs]
outside = unary_union([Polygon(t['outline']).buffer(d + 0.01, resolution=64) for t in tabs])
strips = [Polygon(t['strip']).buffer(d, resolution=64) for t in tabs]

def pieces(seg, region):
    # The 3D parts of a segment whose XY lies in the region.
    a, b = seg[0:3], seg[3:6]
    L = math.hypot(b[0] - a[0], b[1] - a[1])
    if L < 1e-12:
        return [(a, b)] if region.contains(Point(a[0], a[1])) else []
    out = []
    g = LineString([a[0:2], b[0:2]]).intersection(region)
    for part in getattr(g, 'geoms', [g]):
        if part.is_empty or part.geom_type != 'LineString': continue
        ts = [math.hypot(x - a[0], y - a[1]) / L for x, y in part.coords]
        p = lambda t: [a[i] + t * (b[i] - a[i]) for i in range(3)]
        out.append((p(min(ts)), p(max(ts))))
    return out

def samples(parts):
    pts = [np.zeros((0, 3))]
    for a, b in parts:
        n = max(1, int(math.ceil(math.dist(a, b) / 0.004)))
        t = np.linspace(0, 1, n + 1)[:, None]
        pts.append(np.array(a) + t * (np.array(b) - np.array(a)))
    return np.concatenate(pts)

def hausdorff(p, q):
    # Points 0.004 apart along both: within 0.002 of the true distance.
    if len(p) == 0 and len(q) == 0: return 0.0
    if len(p) == 0 or len(q) == 0: return math.inf
    return max(cKDTree(q).query(p)[0].max(), cKDTree(p).query(q)[0].max())

def meets(seg, box):
    return not (max(seg[0], seg[3]) < box[0] or min(seg[0], seg[3]) > box[2] or
                max(seg[1], seg[4]) < box[1] or min(seg[1], seg[4]) > box[3])

for job in jobs:
    deepest = -math.inf
    for t, k in zip(tabs, kept):
        for seg in job['n']:
            if not meets(seg, k.bounds): continue
            for a, b in pieces(seg, k):
                deepest = max(deepest, t['top'] - min(a[2], b[2]))
    outer = outside.envelope.buffer(1000).difference(outside)
    old = [p for s in job['o'] for p in pieces(s, outer)]
    new = [p for s in job['n'] for p in pieces(s, outer)]
    hd = hausdorff(samples(new), samples(old))
    crossed = 0
    for t, s in zip(tabs, strips):
        low = [seg for seg in job['c'] if min(seg[2], seg[5]) < t['top'] - 1e-6 and
               meets(seg, s.bounds) and math.hypot(seg[3] - seg[0], seg[4] - seg[1]) > 1e-12]
        if any(LineString([seg[0:2], seg[3:5]]).intersection(s).length > 1e-6 for seg in low):
            crossed += 1
    print('%.9f %.9f %d' % (deepest, hd, crossed))
)";

std::string segmentLines(const char* tag, const Toolpath& tp, double tolerance) {
  std::ostringstream out;
  out.precision(17);
  Vec3 at = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, tolerance)) {
    if (m.kind != mkRapid)
      out << tag << ' ' << at.x << ' ' << at.y << ' ' << at.z << ' ' << m.x << ' ' << m.y << ' '
          << m.z << '\n';
    at = moveEnd(m);
  }
  return out.str();
}

TEST(ModelTabs, LiftedToolpathsMeasuredWithShapely) {
  // A part with rounded corners cut outside in three passes, tabs placed round it, short ones
  // that the cut passes beyond and long ones; and 3D finishing rows over a dome crossing them.
  ToolPtr mill = test::endMill(6);
  mill->passDepth = 2;
  CutSetup setup;
  setup.homeX = -20, setup.homeY = -20;
  ProfileParams profile;
  profile.cutDepth = 6;
  std::vector<Path> part = {roundedRectPath(0, 0, 40, 30, 6)};
  ToolpathPtr outline = profileToolpath(part, mill, profile, setup, "Outline", {});

  SurfaceGrid dome = flatSurfaceGrid(48, 38, {-4, -4}, 0.5, -6, 0, -10);
  for (std::int64_t j = 0; j < dome.grid->h; ++j)
    for (std::int64_t i = 0; i < dome.grid->w; ++i) {
      double x = -4 + (i + 0.5) * 0.5 - 20, y = -4 + (j + 0.5) * 0.5 - 15;
      dome.grid->data[static_cast<std::size_t>(j * dome.grid->w + i)] =
          static_cast<float>(-6 + 5.5 * std::exp(-(x * x + y * y) / 150));
    }
  mill->stepover = 3;
  ToolpathPtr rows = calcFinishing3d(dome, mill, defaultFinishingParams(),
                                     {{{-4, -4}, {44, -4}, {44, 34}, {-4, 34}}}, setup, "Rows");

  Polyline ring = flattenPath(part[0], 0.01);
  std::vector<TabSite> sites = autoPlaceTabs(std::vector<Polyline>{ring}, 6, 5, 30);
  ASSERT_EQ(sites.size(), 6u);
  std::vector<TabRegion> tabs;
  const double lengths[] = {2, 4, 8, 12, 3, 10}, tops[] = {-3, -4.5, -2, -3.5, -5, -1};
  for (std::size_t i = 0; i < sites.size(); ++i)
    tabs.push_back(tabAt(sites[i], 5, 1, lengths[i], tops[i]));

  std::string input = "R 3\n";
  for (const TabRegion& t : tabs)
    input += "T " + test::fullPrecision(t.top) + "\n" + test::ringLine("O", t.outline) +
             test::ringLine("S", t.endStrip);
  std::vector<std::int64_t> cutPast;
  for (const ToolpathPtr& tp : {outline, rows}) {
    ToolpathPtr lifted = std::make_shared<Toolpath>(*tp);
    EXPECT_GT(applyModelTabs(*lifted, tabs), 0) << tp->name;
    cutPast.push_back(lifted->tabsCutPast);
    input += "B\n" + segmentLines("o", *tp, 0.001) + segmentLines("c", *tp, 0.01) +
             segmentLines("n", *lifted, 0.001);
    EXPECT_NEAR(lifted->seconds, toolpathSeconds(*lifted, 3000), 1e-9);
    test::Rs274Result r = test::runRs274(test::movesToNgc(*lifted, {}));
    EXPECT_EQ(r.exitCode, 0) << tp->name << ": " << r.output;
  }
  std::istringstream out(test::runPythonOracle(kTabsScript, input));
  for (std::size_t i = 0; i < cutPast.size(); ++i) {
    double deepest = 0, hausdorff = 0;
    std::int64_t crossed = 0;
    out >> deepest >> hausdorff >> crossed;
    EXPECT_LE(deepest, 1e-6) << i;
    // Arcs cut into chords near a tab lie within 0.01 of the arc; the samples add up to 0.002.
    EXPECT_LE(hausdorff, 0.012) << i;
    EXPECT_EQ(cutPast[i], crossed) << i;
  }
  EXPECT_EQ(cutPast[0], 3);  // the tabs shorter than the tool's width
}

}  // namespace
}  // namespace torlen
