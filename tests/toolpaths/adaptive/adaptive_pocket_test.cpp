// Oracles: shapely sweeps the tool along the cutting moves; a numpy raster at a fifth of the
// engine's cell simulates the stock along the engine's passes; LinuxCNC's rs274 reads the moves.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/adaptive/adaptive.h"
#include "toolpaths/adaptive/adaptive_pocket_steps.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// Used directly as the region of the tool centre, with no offset by the tool radius.
const PolygonSet kPocketBox{{{0, 0}, {30, 0}, {30, 20}, {0, 20}}};

// Clears one level with the adaptive strategy. The region passed in is where the tool centre may
// go, so callers that start from a pocket outline must first offset it inward by the radius.
void clearLevel(Toolpath& tp, const PolygonSet& centres, double stepover, CutDirection dir,
                double cutZ, const ClearingContext& ctx = {}, double safeZ = 5,
                double rampStartZ = 0.5) {
  clearPocket(tp, centres, clAdaptive, stepover, 0, dir, ppLast, cutZ, safeZ, 0.01, {rkNone, 0},
              rampStartZ, ctx);
}

TEST(AdaptivePocket, CacheIsPerThreadKeepsTwoAndComparesTheWholeKey) {
  AdaptiveOptions o;
  o.radius = 3;
  o.stepover = 1.2;
  o.entryRadiusMax = 2.7;
  PolygonSet other{{{0, 0}, {25, 0}, {25, 20}, {0, 20}}};
  PolygonSet third{{{0, 0}, {20, 0}, {20, 20}, {0, 20}}};
  // Asks twice for the same region and counts the engine runs on the calling thread; one run means
  // that the second call came from the cache. Each thread writes to its own variables, which are
  // read only after the joins.
  auto runOn = [&](std::int64_t& runs, AdaptiveResult& out) {
    std::int64_t before = adaptiveRunsOnThisThread();
    out = adaptiveClearCached(kPocketBox, o, {0, 0}, true);
    AdaptiveResult again = adaptiveClearCached(kPocketBox, o, {0, 0}, true);
    EXPECT_EQ(again.passes.size(), out.passes.size());
    runs = adaptiveRunsOnThisThread() - before;
  };
  std::int64_t runsA = 0, runsB = 0;
  AdaptiveResult a, b;
  std::thread ta([&] { runOn(runsA, a); });
  std::thread tb([&] { runOn(runsB, b); });
  ta.join();
  tb.join();
  // Each thread has to make its own run even though the other asks for the same key.
  EXPECT_EQ(runsA, 1);
  EXPECT_EQ(runsB, 1);
  ASSERT_EQ(a.passes.size(), b.passes.size());
  for (std::size_t i = 0; i < a.passes.size(); ++i)
    EXPECT_EQ(a.passes[i].points, b.passes[i].points);

  // A new thread starts with an empty cache and a history of its own, so the counts below depend
  // only on these calls.
  std::thread([&] {
    std::int64_t start = adaptiveRunsOnThisThread();
    adaptiveClearCached(kPocketBox, o, {0, 0}, true);
    adaptiveClearCached(other, o, {0, 0}, true);
    adaptiveClearCached(kPocketBox, o, {-0.0, 0}, true);  // -0 keys as +0
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 2);
    // kPocketBox was the last one asked for, yet it is the one dropped: a hit does not renew an
    // entry, and the one stored first goes first.
    adaptiveClearCached(third, o, {0, 0}, true);  // evicts kPocketBox
    adaptiveClearCached(other, o, {0, 0}, true);
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 3);
    adaptiveClearCached(kPocketBox, o, {0, 0}, true);
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 4);
    // Each of the next three calls differs from a plain kPocketBox call in one part of the key:
    // the limit rectangle, the start point by 1e-9, or the final flag. All three must run, taking
    // the count from 4 to 7.
    AdaptiveOptions moved = o;
    moved.limitRect = {0, 0, 10, 10};
    adaptiveClearCached(kPocketBox, moved, {0, 0}, true);
    adaptiveClearCached(kPocketBox, o, {0, 1e-9}, true);
    adaptiveClearCached(kPocketBox, o, {0, 0}, false);
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 7);
  }).join();
}

TEST(AdaptivePocket, AStoppedRunStoresNothing) {
  std::thread([] {
    markOpWorker();
    // Enough passes for the engine's own stop checks.
    const PolygonSet wide{{{0, 0}, {60, 0}, {60, 40}, {0, 40}}};
    ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(3));
    std::int64_t start = adaptiveRunsOnThisThread();
    // The stop has to be withdrawn before the later calls, which are expected to finish.
    setOpStop(true);
    EXPECT_THROW(clearLevel(*tp, wide, 0.6, cdClimb, -1), OpStopped);
    EXPECT_TRUE(tp->moves.empty());
    setOpStop(false);
    clearLevel(*tp, wide, 0.6, cdClimb, -1);
    clearLevel(*tp, wide, 0.6, cdClimb, -2);
    // The stopped run counts as one and the level at -1 has to run afresh; the level at -2 then
    // reuses that result. Had the stopped run been stored, the count would be 1.
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 2);
  }).join();
}

TEST(AdaptivePocket, OptionsComeFromTheToolAndSettings) {
  std::thread([] {
    // A stepover above the diameter is cut to it: 7 and 8 mm with a 6 mm tool share a run.
    ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(6));
    std::int64_t start = adaptiveRunsOnThisThread();
    clearLevel(*tp, kPocketBox, 7, cdClimb, -1);
    clearLevel(*tp, kPocketBox, 8, cdClimb, -2);
    // The two levels also differ in depth, so this shows that cut Z is no part of the key.
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 1);
    EXPECT_TRUE(tp->keepCutOrder);
    EXPECT_FALSE(tp->restLimited);
    // With an in-material test the engine runs every time and the toolpath is rest-limited.
    ClearingContext rest;
    rest.inMaterial = [](Vec2 p, double) { return p.x < 20; };
    ToolpathPtr limited = newToolpath("Pocket", "Pocket", test::endMill(6));
    clearLevel(*limited, kPocketBox, 2.4, cdClimb, -1, rest);
    clearLevel(*limited, kPocketBox, 2.4, cdClimb, -1, rest);
    // One run from above plus two for the identical rest-limited calls, which must not share a
    // result.
    EXPECT_EQ(adaptiveRunsOnThisThread() - start, 3);
    EXPECT_TRUE(limited->restLimited);
    for (const Move& m : limited->moves)
      if (m.kind != mkRapid && m.z < -0.5) {
        // Material ends at x = 20 and the tool radius is 3, so cuts must stay below x = 26,
        // although the region reaches x = 30.
        EXPECT_LT(m.x, 20 + 2 * 3);
      }
  }).join();
  // Helix angles are held to 0.5 .. 45 degrees; with safe Z below the ramp start the entries
  // start at safe Z.
  struct Case {
    // The slope is the tangent of the angle after clamping, and entryZ is the height where the
    // descent should begin.
    double angle, safeZ, rampStartZ, slope, entryZ;
  };
  // 60 degrees is held to 45, whose tangent is 1, and 0 is raised to 0.5. In the last case safe Z
  // at 0.3 lies below the ramp start at 2, so entry begins at 0.3.
  const Case cases[] = {{60, 5, 0.5, 1, 0.5},
                        {0, 5, 0.5, std::tan(0.5 * std::numbers::pi / 180), 0.5},
                        {5, 0.3, 2, std::tan(5 * std::numbers::pi / 180), 0.3}};
  for (const Case& c : cases) {
    ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(6));
    ClearingContext ctx;
    ctx.adaptive.helixAngle = c.angle;
    clearLevel(*tp, kPocketBox, 2.4, cdClimb, -1, ctx, c.safeZ, c.rampStartZ);
    double top = -1e9;
    Vec3 prev = {tp->homeX, tp->homeY, tp->homeZ};
    int arcs = 0;
    for (const Move& m : tp->moves) {
      // Only arcs that descend belong to an entry; level arcs are passed over.
      if ((m.kind == mkArcCW || m.kind == mkArcCCW) && m.z < prev.z - 1e-9) {
        // Half turns of equal drop, as few as the slope allows.
        double r = std::hypot(prev.x - m.cx, prev.y - m.cy), drop = c.entryZ + 1;
        // The descent runs from entryZ to -1. With a radius of 2.7 and a drop of 1.5, slope 1
        // needs one half turn, while 0.5 degrees sinks about 0.074 per half turn and needs 21. The
        // small subtraction keeps a quotient that is whole but for rounding from gaining a turn.
        double halfTurns = std::ceil(drop / (std::numbers::pi * r * c.slope) - 1e-9);
        EXPECT_NEAR((prev.z - m.z) / (std::numbers::pi * r),
                    drop / (halfTurns * std::numbers::pi * r), 1e-9)
            << c.angle;
        top = std::max(top, prev.z);
        ++arcs;
      }
      prev = {m.x, m.y, m.z};
    }
    // Without any descending arc the loop above would have checked nothing.
    ASSERT_GT(arcs, 0) << c.angle;
    EXPECT_NEAR(top, c.entryZ, 1e-9) << c.angle;
  }
}

// The pockets of the oracle tests: rectangle, L, circle with an island, a narrow neck, a letter
// with two holes.
std::vector<PolygonSet> oraclePockets() {
  return {
      {{{0, 0}, {40.3, 0}, {40.3, 21.7}, {0, 21.7}}},
      {{{0, 0}, {30, 0}, {30, 12}, {12.5, 12}, {12.5, 25}, {0, 25}}},
      {test::circleRing({0, 0}, 20, 90, false), test::circleRing({3, 2}, 5.2, 40, true)},
      {{{0, 0},
        {16, 0},
        {16, 7},
        {24, 7},
        {24, 0},
        {40, 0},
        {40, 18},
        {24, 18},
        {24, 11},
        {16, 11},
        {16, 18},
        {0, 18}}},
      {{{0, 0}, {22, 0}, {22, 34}, {0, 34}},
       {{5, 5}, {5, 14.2}, {17, 14.2}, {17, 5}},
       {{5, 19}, {5, 29.1}, {17, 29.1}, {17, 19}}},
  };
}

// One pocket cut with one tool. The toolpath supplies the moves for the swept area, and the result
// supplies the passes for the stock simulation, so both must come from the same settings.
struct OracleCase {
  PolygonSet pocket, centres;
  double radius = 0, stepover = 0, cell = 0;
  CutDirection direction = cdClimb;
  ToolpathPtr toolpath;
  AdaptiveResult result;
};

// Five pockets with two tools give ten cases. Since k rises with each tool, the 3 mm tool always
// climbs and the 6 mm tool always cuts conventionally, while every third case takes the narrower
// stepover.
std::vector<OracleCase> oracleCases() {
  std::vector<OracleCase> cases;
  int k = 0;
  for (const PolygonSet& pocket : oraclePockets())
    for (double diameter : {3.0, 6.0}) {
      OracleCase c;
      c.pocket = pocket;
      c.radius = diameter / 2;
      c.stepover = (k % 3 == 0 ? 0.3 : 0.4) * diameter;
      c.direction = k % 2 ? cdConventional : cdClimb;
      ++k;
      c.centres = offsetPolygons(pocket, -c.radius, 0.01, jkRound, {});
      c.toolpath = newToolpath("Pocket", "Pocket", test::endMill(diameter));
      for (double z : {-1.0, -2.0}) clearLevel(*c.toolpath, c.centres, c.stepover, c.direction, z);
      // These options must equal the ones clearPocket derives from the tool and stepover;
      // otherwise the cached call below would make another run, and the passes might not belong to
      // the toolpath.
      AdaptiveOptions o;
      o.radius = c.radius;
      o.stepover = c.stepover;
      o.climb = c.direction == cdClimb;
      o.entryRadiusMax = 0.9 * c.radius;
      c.cell = buildAdaptiveGrid(c.centres, o).cell;
      c.result = adaptiveClearCached(c.centres, o, {0, 0}, true);  // the run clearPocket made
      cases.push_back(std::move(c));
    }
  return cases;
}

// Drops the outer "[" and the closing ",]", three characters in all, so "[[...],]" becomes
// "[...]".
std::string pyPolyline(const Polyline& p) {
  std::string rings = test::pyRings({p});  // "[[...],]"
  return rings.substr(1, rings.size() - 3);
}

TEST(AdaptivePocket, ClearsWhatTheToolReachesAndKeepsTheWidthOfCut) {
  std::vector<OracleCase> cases = oracleCases();
  std::ostringstream script;
  // Seventeen significant digits carry a double through text unchanged.
  script.precision(17);
  script << test::kPyRasterStock << "cases = [\n";
  for (const OracleCase& c : cases) {
    script << "(" << test::pyRings(c.pocket) << ',' << test::pyRings(c.centres) << ',' << c.radius
           << ',' << c.stepover << ',' << c.cell << ",[";
    std::vector<Move> moves = linearizedMoves(*c.toolpath, 0.005);
    // Runs of connected cutting moves at the first level, one line string each.
    bool open = false;
    for (std::size_t i = 1; i < moves.size(); ++i) {
      const Move &a = moves[i - 1], &b = moves[i];
      // Both ends must lie at Z -1, which leaves out rapids, entry descents and the second level.
      bool cutting = b.kind != mkRapid && std::abs(a.z + 1) <= 1e-9 && std::abs(b.z + 1) <= 1e-9;
      if (!cutting) {
        if (open) script << "],";
        open = false;
        continue;
      }
      // A run opens with the start point of its first move; after that only end points are added.
      // Any other move closes the run, and the check after the loop closes one still open at the
      // end.
      if (!open) script << "[(" << a.x << ',' << a.y << "),";
      open = true;
      script << "(" << b.x << ',' << b.y << "),";
    }
    if (open) script << "],";
    script << "],[";
    for (const AdaptivePass& p : c.result.passes)
      script << "(" << int(p.kind) << ",(" << p.entryCentre.x << ',' << p.entryCentre.y << "),"
             << p.entryRadius << ',' << pyPolyline(p.link) << ',' << pyPolyline(p.points) << "),";
    script << "],[";
    for (const WallPass& w : c.result.walls)
      script << "(" << (w.closed ? 1 : 0) << ',' << pyPolyline(w.points) << "),";
    script << "]),\n";
  }
  // The script compares areas for uncut and overcut, then replays the passes on the raster. Width
  // of cut is the area removed divided by the path length, over stretches of at least 1 mm: 1.2
  // square mm over 1 mm is a width of 1.2. Samples along links and at the starts of linked or
  // retracted passes count as dirty when the stock there is not yet down to the level. Stamping
  // follows the order of the passes, with walls last, because each check depends on what was
  // removed before it.
  script << R"(]
for pocket, centres, r, step, cell, lines, passes, walls in cases:
    swept = MultiLineString(lines).buffer(r, resolution=8)
    reach = region(centres).buffer(r, resolution=8)
    uncut = reach.difference(swept).area / reach.area
    beyond = swept.difference(region(pocket).buffer(0.02)).area
    fc = cell / 5
    stock = Stock(reach.bounds, r, fc)
    widths, dirty, plunges = [], 0, 0
    # The larger tool carries its stock to the second level.
    for z in ((-1.0, -2.0) if r >= 3 else (-1.0,)):
        for kind, centre, er, link, pts in passes:
            if kind == 2:
                if er == 0:
                    plunges += 1
                n = max(8, int(np.ceil(2 * np.pi * er / fc)))
                for k in range(n + 1):
                    t = 2 * np.pi * k / n
                    stock.stamp((centre[0] + er * np.cos(t), centre[1] + er * np.sin(t)), z)
            if kind in (0, 2) and len(link) > 1:
                for p in walk(link, cell):
                    dirty += not stock.down(p, z, r - 1.5 * cell)
                    stock.stamp(p, z)
            if kind in (0, 1):
                dirty += not stock.down(pts[0], z, r - 1.5 * cell)
            dist, cut = [0.0], [0.0]
            samples = walk(pts, cell)
            stock.stamp(samples[0], z)
            for a, b in zip(samples, samples[1:]):
                dist.append(dist[-1] + np.hypot(b[0]-a[0], b[1]-a[1]))
                cut.append(cut[-1] + stock.stamp(b, z))
            dist, cut = np.array(dist), np.array(cut)
            j = np.searchsorted(dist, dist + 1.0)
            ok = j < len(dist)
            i = np.nonzero(ok)[0]
            if len(i):
                widths += list((cut[j[i]] - cut[i]) / (dist[j[i]] - dist[i]))
        for closed, pts in walls:
            for p in walk(pts + pts[:1] if closed else pts, cell):
                stock.stamp(p, z)
    widths = np.array(widths) if widths else np.zeros(1)
    print(repr(uncut), repr(beyond), repr(widths.max()), repr(np.percentile(widths, 99)), dirty, plunges)
)";
  std::string out = test::runPythonOracle(script.str(), "");
  std::istringstream in(out);
  // The script prints one line of six values per case, in the order of the cases.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    double uncut = 0, beyond = 0, widest = 0, p99 = 0;
    int dirty = 0, plunges = 0;
    ASSERT_TRUE(in >> uncut >> beyond >> widest >> p99 >> dirty >> plunges) << out;
    const OracleCase& c = cases[i];
    std::printf(
        "case %zu: r %g stepover %g cell %g: uncut %.4f%% widest %.3f (%.2fx) p99 %.3f "
        "(%.2fx) plunge entries %d\n",
        i, c.radius, c.stepover, c.cell, 100 * uncut, widest, widest / c.stepover, p99,
        p99 / c.stepover, plunges);
    // The share left uncut may reach half a percent. Overcut is measured against a pocket already
    // grown by 0.02, so nearly nothing may remain there.
    EXPECT_LE(uncut, 0.005) << "case " << i;
    EXPECT_LT(beyond, 1e-6) << "case " << i;
    // With a 2.4 mm stepover the limit is 2.76 mm plus one grid cell.
    EXPECT_LE(widest, 1.15 * c.stepover + c.cell) << "case " << i;
    EXPECT_EQ(dirty, 0) << "case " << i;
  }
}

TEST(AdaptivePocket, Rs274ReadsTheMovesWithTheirHelices) {
  for (CutDirection dir : {cdClimb, cdConventional}) {
    ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(6));
    // The circle with an island, offset by the 3 mm radius of the tool.
    PolygonSet centres = offsetPolygons(oraclePockets()[2], -3, 0.01, jkRound, {});
    clearLevel(*tp, centres, 2.4, dir, -1);
    int arcs = 0;
    for (const Move& m : tp->moves) arcs += m.kind == mkArcCW || m.kind == mkArcCCW;
    ASSERT_GT(arcs, 2);
    test::Rs274Result run = test::runRs274(test::movesToNgc(*tp, {}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(run.moves.empty());
    const Move& last = tp->moves.back();
    EXPECT_NEAR(run.moves.back().x, last.x, 1e-3);
    EXPECT_NEAR(run.moves.back().y, last.y, 1e-3);
    // The toolpath ends at cutting depth, as clearPocket adds no final retract.
    EXPECT_NEAR(run.moves.back().z, -1, 1e-3);
    int canonArcs = 0;
    for (const test::CanonMove& m : run.moves) canonArcs += m.kind == test::CanonKind::arc;
    EXPECT_GE(canonArcs, 2);
  }
}

TEST(AdaptivePocket, BadStepoversAreRefused) {
  ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(6));
  // Zero, a positive value too small to use, and NaN, which compares false with everything and so
  // needs a check that does not rely on a plain less-than.
  for (double step : {0.0, 1e-7, std::nan("")})
    EXPECT_THROW(clearLevel(*tp, kPocketBox, step, cdClimb, -1), ValueError) << step;
  // The refusal has to come before any move is added to the toolpath.
  EXPECT_TRUE(tp->moves.empty());
}

}  // namespace
}  // namespace torlen
