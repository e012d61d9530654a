// The Inlay operation, the fit check of the plug in its pocket and the settings search, checked
// against shapely, numpy and GEOS.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path_build.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline.h"
#include "toolpaths/generators/islands.h"
#include "toolpaths/inlay/inlay.h"
#include "toolpaths/toolpath_fixtures.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

using test::fullPrecision;
using test::runPythonOracle;

ToolPtr vbit(double angle, double diameter = 12) {
  ToolPtr t = newTool("V-bit", tkVBit, diameter);
  t->includedAngle = angle;
  return t;
}

Polyline circleRing(Vec2 c, double r, int n = 96) {
  Polyline ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return ring;
}

Polyline starRing(Vec2 c, double outer, double inner) {
  Polyline ring;
  for (int i = 0; i < 10; ++i) {
    const double a = std::numbers::pi / 2 + std::numbers::pi * i / 5;
    const double r = i % 2 == 0 ? outer : inner;
    ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return ring;
}

std::vector<Path> design(const Polyline& ring) { return {pathFromPoints(ring, true)}; }

std::string ringsText(const std::vector<Polyline>& rings) {
  std::string out;
  for (const Polyline& r : rings) {
    for (const Vec2& p : r) out += fullPrecision(p.x) + "," + fullPrecision(p.y) + " ";
    out += "\n";
  }
  return out;
}

CutSetup setup() {
  CutSetup s;
  s.tolerance = 0.01;
  return s;
}

TEST(InlayOperation, NamesKindsAndEmptyDesigns) {
  const ToolPtr tool = vbit(90);
  InlayParams p = defaultInlayParams();
  // Open paths only: one empty toolpath named with the suffix.
  const Polyline line = {{0, 0}, {10, 0}, {10, 10}};
  std::vector<ToolpathPtr> out =
      calcInlay(std::vector<Path>{pathFromPoints(line, false)}, tool, p, setup(), "Inlay");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->name, "Inlay (Female)");
  EXPECT_EQ(out[0]->opKind, "Inlay");
  EXPECT_TRUE(out[0]->moves.empty());

  const std::vector<Path> star = design(starRing({20, 20}, 12, 5));
  for (ToolPtr t : {vbit(90), test::endMill(3)}) {
    for (InlayKind kind : {ikFemale, ikMale}) {
      p.kind = kind;
      out = calcInlay(star, t, p, setup(), "Inlay");
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back()->name, kind == ikMale ? "Inlay (Male)" : "Inlay (Female)");
      for (const ToolpathPtr& tp : out) EXPECT_EQ(tp->opKind, "Inlay");
      EXPECT_FALSE(out.back()->moves.empty());
      // The female V-carve stays within the design's depth; the male starts at contact depth.
      double lowest = 0;
      for (const Move& m : out.back()->moves) lowest = std::min(lowest, m.z);
      const double deepest = kind == ikMale ? inlayMaleDepth(t.get(), p) : p.depth;
      EXPECT_GE(lowest, -deepest - 1e-6) << t->kind << " " << kind;
    }
  }
}

// The male carve region is the mirrored design grown by max(stepWidth, width) less the plug
// shrunk by the side gap, as shapely computes it; the female is the design.
TEST(InlayOperation, MaleRegionMatchesShapely) {
  const Polyline star = starRing({30, 20}, 14, 6);
  PolygonSet mirrored = mirrorPolylines(PolygonSet{star});
  EXPECT_NEAR(polygonsArea(mirrored), polygonArea(star), 1e-9);
  const Rect a = polylinesBounds(PolygonSet{star}), b = polylinesBounds(mirrored);
  EXPECT_NEAR(a.minX, b.minX, 1e-12);
  EXPECT_NEAR(a.maxX, b.maxX, 1e-12);

  const ToolPtr tool = vbit(90);
  InlayParams p = defaultInlayParams();
  p.kind = ikMale;
  const double top = inlayContactDepth(tool.get(), p), bottom = inlayMaleDepth(tool.get(), p);
  const double width = (bottom - top) * 2 + 0.2;  // tan 45 = 1, no tip
  const double grow = std::max(p.stepWidth, width);
  const PolygonSet region =
      differencePolygons(offsetPolygons(mirrored, grow, 0.01, jkRound, {}),
                         offsetPolygons(mirrored, -p.sideGap, 0.01, jkRound, {}));
  const std::string script = R"(
import sys
from shapely.geometry import Polygon
lines = open(sys.argv[1]).read().split('\n')
grow, gap = float(lines[0]), float(lines[1])
pts = [tuple(map(float, q.split(','))) for q in lines[2].split()]
ours = []
for line in lines[3:]:
    if line.strip():
        ours.append(Polygon([tuple(map(float, q.split(','))) for q in line.split()]))
design = Polygon(pts)
want = design.buffer(grow, 64).difference(design.buffer(-gap, 64))
got = ours[0]
for o in ours[1:]:
    got = got.symmetric_difference(o)
print('%.6f %.6f' % (want.area, want.symmetric_difference(got).area))
)";
  std::istringstream in(runPythonOracle(script, fullPrecision(grow) + "\n" +
                                                    fullPrecision(p.sideGap) + "\n" +
                                                    ringsText(mirrored) + ringsText(region)));
  double wantArea = 0, diff = 0;
  in >> wantArea >> diff;
  ASSERT_GT(wantArea, 100);
  // Within 0.01 mm along the boundaries: the differing area is below 0.01 x the perimeters.
  const double perimeter = polylineLength(mirrored[0], true) * 3 + 2 * std::numbers::pi * grow;
  EXPECT_LT(diff, 0.01 * perimeter);
}

struct Fit {
  InlayFitResult r;
};

Fit fitOf(const Polyline& ring, ToolPtr tool, const InlayParams& p, double cell) {
  Fit f;
  checkInlayFit(design(ring), tool, nullptr, p, setup(), cell, f.r);
  return f;
}

std::string gridText(const FitGrid& g) {
  std::string out =
      std::to_string(g.nx) + " " + std::to_string(g.ny) + " " + fullPrecision(g.x0) + "\n";
  for (double v : g.cells) out += (std::isinf(v) ? std::string("inf") : fullPrecision(v)) + " ";
  return out + "\n";
}

// The press-in reimplemented in numpy from the result's own grids: the plug grid read back is
// the pressed-in underside, so lifting it by seat gives the turned-over plug whose least
// difference to the pocket is 0; the hit, gap, coverage and fill counts follow from the masks.
TEST(InlayFit, PressInMatchesNumpy) {
  const Polyline star = starRing({20, 18}, 9, 4);
  const ToolPtr tool = vbit(90);
  InlayParams p = defaultInlayParams();
  p.sideGap = 0;  // no room at the walls: the seat stays short
  const Fit tight = fitOf(star, tool, p, 0.1);
  ASSERT_TRUE(tight.r.valid);
  EXPECT_TRUE(tight.r.restsOnWalls);
  EXPECT_LT(tight.r.seat, tight.r.targetSeat);
  // An end mill rounds the pocket's inner corners while the plug's stay sharp: it hits there.
  p.sideGap = 0.1;
  const Fit f = fitOf(star, test::endMill(3), p, 0.1);
  ASSERT_TRUE(f.r.valid);
  EXPECT_LT(f.r.seat, f.r.targetSeat - 0.2);
  EXPECT_GT(f.r.hitCount, 0);
  EXPECT_FALSE(f.r.fits);

  const std::vector<bool> designMask = rasterizePolygons(PolygonSet{star}, f.r.pocketHeights);
  std::string masks;
  for (std::size_t k = 0; k < designMask.size(); ++k) masks += designMask[k] ? '1' : '0';
  const std::string script = R"(
import sys
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
nx, ny, _ = lines[0].split()
nx, ny = int(nx), int(ny)
pocket = np.array([float(v) for v in lines[1].split()]).reshape(ny, nx)
male = np.array([float(v) for v in lines[3].split()]).reshape(ny, nx)
seat, target, half = map(float, lines[4].split())
design = np.array([c == '1' for c in lines[5].strip()]).reshape(ny, nx)
plug = male + seat  # back to before pressing in
fin = np.isfinite(plug)
d = np.where(fin, plug - pocket, np.inf)
hits = fin & (plug - target < pocket - half)
pressed = np.where(fin, plug - seat, np.inf)
gaps = (pocket < -half) & (pressed > half)
n = design.sum()
print(repr(float(d.min())), int(hits.sum()), int(gaps.sum()),
      repr(float((design & (pocket < -0.02)).sum() / n)),
      repr(float((design & (pressed <= 0.02)).sum() / n)))
)";
  const double half = std::max(f.r.pocketHeights.cell / 2, 0.05);
  std::istringstream in(
      runPythonOracle(script, gridText(f.r.pocketHeights) + gridText(f.r.maleHeights) +
                                  fullPrecision(f.r.seat) + " " + fullPrecision(f.r.targetSeat) +
                                  " " + fullPrecision(half) + "\n" + masks + "\n"));
  double minDiff = 0, coverage = 0, fill = 0;
  std::int64_t hits = 0, gaps = 0;
  in >> minDiff >> hits >> gaps >> coverage >> fill;
  EXPECT_NEAR(minDiff, 0, 1e-9);  // the plug touches
  EXPECT_EQ(hits, f.r.hitCount);
  EXPECT_EQ(gaps, f.r.gapCount);
  EXPECT_DOUBLE_EQ(coverage, f.r.coverage);
  EXPECT_DOUBLE_EQ(fill, f.r.surfaceFill);
}

// Shapes where the answer is known: the suggested settings of a V-bit fit a circle and a star;
// an end mill wider than the star's points misses them.
TEST(InlayFit, KnownAnswers) {
  const Polyline circle = circleRing({15, 15}, 10);
  const Polyline star = starRing({15, 15}, 12, 5);
  for (double angle : {60.0, 90.0}) {
    const ToolPtr tool = vbit(angle);
    for (const Polyline& ring : {circle, star}) {
      const InlayParams p = suggestInlayParams(PolygonSet{ring}, *tool, defaultInlayParams());
      const Fit f = fitOf(ring, tool, p, 0.3);
      ASSERT_TRUE(f.r.valid);
      EXPECT_TRUE(f.r.coneMode);
      EXPECT_TRUE(f.r.restsOnWalls) << angle;
      EXPECT_NEAR(f.r.seat, f.r.targetSeat, 0.4) << angle;
    }
  }
  const ToolPtr mill = test::endMill(3);
  InlayParams p = suggestInlayParams(PolygonSet{star}, *mill, defaultInlayParams());
  const Fit f = fitOf(star, mill, p, 0.3);
  ASSERT_TRUE(f.r.valid);
  EXPECT_FALSE(f.r.coneMode);
  EXPECT_LT(f.r.coverage, 1);
  EXPECT_NEAR(f.r.targetSeat, p.depth - p.bottomGap, 1e-12);

  // An empty design is not valid; sectionProfiles clamps its row.
  Fit none;
  checkInlayFit({}, mill, nullptr, p, setup(), 0, none.r);
  EXPECT_FALSE(none.r.valid);
  EXPECT_TRUE(sectionProfiles(none.r, 0).first.empty());
  const auto last = sectionProfiles(f.r, 1 << 30);
  const auto first = sectionProfiles(f.r, -5);
  ASSERT_EQ(last.first.size(), static_cast<std::size_t>(f.r.pocketHeights.nx));
  EXPECT_EQ(first.second[0], gridValue(f.r.maleHeights, 0, 0));
  EXPECT_EQ(last.first[3], gridValue(f.r.pocketHeights, 3, f.r.pocketHeights.ny - 1));
}

// The pocket grid of straight cuts equals the tool stamped at every half-cell sample: level
// cuts, ramps down and up through the top, a ramp steeper than the flank, for V-bits with and
// without a flat tip and an end mill.
TEST(InlayFit, CarveStampsTheCone) {
  struct Cut {
    Vec3 a, b;
  };
  const std::vector<Cut> cuts = {{{1, 1, -1.2}, {8.3, 3.7, -1.2}},      // level
                                 {{8.3, 3.7, -1.2}, {8.3, 5.2, -0.4}},  // ramp
                                 {{8.3, 5.2, -0.4}, {2.1, 4.4, -2.6}},  // long ramp down
                                 {{2.1, 4.4, -2.6}, {4.0, 0.7, 0.8}},   // up through the top
                                 {{4.0, 0.7, 0.8}, {5.5, 2.0, -3.9}}};  // steeper than the flank
  ToolPtr tipped = vbit(60, 8);
  tipped->tipDiameter = 1;
  for (const ToolPtr& tool : {vbit(90, 6), tipped, test::endMill(3)}) {
    FitGrid g = newFitGrid(0, 0, 10, 6, 0.3, 0);
    ToolpathPtr tp = newToolpath("cut", "Inlay", tool);
    tp->homeX = 1;
    tp->homeY = 1;
    tp->homeZ = 5;
    addRapid(*tp, 1, 1, -1.2);
    for (const Cut& c : cuts) addFeed(*tp, c.b.x, c.b.y, c.b.z, 0);
    carveToolpathsIntoGrid(g, {&tp, 1});
    const bool cone = tool->kind == tkVBit;
    const double k = std::tan(halfAngle(*tool)), tip = tool->tipDiameter / 2;
    const double radius = tool->diameter / 2;
    for (std::int64_t j = 0; j < g.ny; ++j)
      for (std::int64_t i = 0; i < g.nx; ++i) {
        double want = 0;
        for (const Cut& c : cuts) {
          const auto n =
              static_cast<int>(std::trunc(std::hypot(c.b.x - c.a.x, c.b.y - c.a.y) / 0.15));
          for (int s = 0; s <= n; ++s) {
            const double t = static_cast<double>(s) / n;
            const double x = c.a.x + (c.b.x - c.a.x) * t, y = c.a.y + (c.b.y - c.a.y) * t;
            const double z = c.a.z + (c.b.z - c.a.z) * t;
            if (!(z < 0)) continue;
            const double r = cone ? std::min(radius, tip - z * k) : radius;
            const double dx = gridNodeX(g, i) - x, dy = gridNodeY(g, j) - y;
            const double d2 = dx * dx + dy * dy;
            if (d2 > r * r) continue;
            const double d = std::sqrt(d2);
            want = std::min(want, cone && d > tip ? z + (d - tip) / k : z);
          }
        }
        EXPECT_DOUBLE_EQ(gridValue(g, i, j), want) << tool->name << " " << i << " " << j;
      }
  }
}

// A design whose box or cell is not finite is refused, and a grid past 4,000,000 nodes too;
// a 2 m design is checked on a coarsened cell.
TEST(InlayFit, GridSizesAreBounded) {
  EXPECT_THROW(newFitGrid(0, 0, INFINITY, 1, 0.5, 0), ValueError);
  EXPECT_THROW(newFitGrid(0, 0, 1, 1, NAN, 0), ValueError);
  EXPECT_THROW(newFitGrid(0, 0, 5000, 5000, 0.5, 0), ValueError);
  const Polyline huge = {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}};
  InlayParams p = defaultInlayParams();
  p.depth = 0.3;  // a shallow pocket keeps the carve short
  Fit f;
  checkInlayFit(design(huge), test::endMill(40), nullptr, p, setup(), 0, f.r);
  ASSERT_TRUE(f.r.valid);
  EXPECT_LE(static_cast<double>(f.r.pocketHeights.nx * f.r.pocketHeights.ny), kMaxFitGridNodes);
  EXPECT_GT(f.r.pocketHeights.cell, 0.5);
}

// Large designs check on coarse cells, which keeps these searches quick.
TEST(InlaySearch, FindsFittingSettings) {
  const Polyline star = starRing({40, 40}, 40, 17);
  const std::vector<ToolPtr> cone = {vbit(60)};
  InlaySearchResult r;
  searchInlaySettings(design(star), cone, nullptr, defaultInlayParams(), setup(), 24, r);
  EXPECT_TRUE(r.found);
  EXPECT_LE(r.tries, 24);
  EXPECT_TRUE(r.fit.valid && r.fit.fits);
  EXPECT_EQ(r.candidateIndex, 0);

  // No tries, no candidates, no design: nothing tried.
  for (std::int64_t most : {0}) {
    searchInlaySettings(design(star), cone, nullptr, defaultInlayParams(), setup(), most, r);
    EXPECT_EQ(r.tries, 0);
    EXPECT_FALSE(r.found);
    searchInlaySettings(design(star), std::vector<ToolPtr>{test::endMill(6)}, nullptr,
                        defaultInlayParams(), setup(), most, r);
    EXPECT_EQ(r.tries, 0);
  }
  searchInlaySettings({}, cone, nullptr, defaultInlayParams(), setup(), 24, r);
  EXPECT_EQ(r.tries, 0);

  // A circle with a 6 mm end mill and smaller siblings: the first that fits is kept.
  const Polyline circle = circleRing({40, 40}, 40);
  const std::vector<ToolPtr> mills = {test::endMill(6), test::endMill(3)};
  searchInlaySettings(design(circle), mills, nullptr, defaultInlayParams(), setup(), 2, r);
  EXPECT_TRUE(r.found);
  EXPECT_LE(r.tries, 2);
}

TEST(InlaySearch, SuggestedSettings) {
  const Polyline circle = circleRing({0, 0}, 3);  // widest part 3 mm in radius
  const ToolPtr tool = vbit(90, 20);
  const InlayParams p = suggestInlayParams(PolygonSet{circle}, *tool, defaultInlayParams());
  EXPECT_NEAR(p.depth, maxInscribedRadius(PolygonSet{circle}) + 0.5, 1e-9);
  EXPECT_GE(p.stepWidth, (2 + 0.1) * 2 + 2 - 1e-9);
  const InlayParams flat = suggestInlayParams(PolygonSet{circle}, *test::endMill(6), {});
  EXPECT_EQ(flat.depth, 4);
  EXPECT_EQ(flat.bottomGap, 0.5);
  EXPECT_GE(flat.stepWidth, 8);
}

// The differing area of the copies equals shapely's symmetric difference after aligning the boxes.
TEST(InlaySearch, ShapeComparison) {
  const Polyline star = starRing({10, 10}, 9, 4);
  const PolygonSet female = {star};
  const PolygonSet moved = translatePolylines(female, 100, -40);
  InlayShapeMatch m = compareInlayShapes(female, moved, 0.01);
  EXPECT_TRUE(m.sameShape);
  EXPECT_NEAR(m.areaDiff, 0, 1e-6);
  // A star with one point turned: mirroring it makes the copy match.
  Polyline skew = star;
  skew[0].x += 2;
  const PolygonSet mirroredCopy = translatePolylines(mirrorPolylines(PolygonSet{skew}), 50, 0);
  m = compareInlayShapes(PolygonSet{skew}, mirroredCopy, 0.01);
  EXPECT_TRUE(m.maleMirrored);
  EXPECT_TRUE(m.sameShape);
  m = compareInlayShapes(PolygonSet{skew}, female, 0.01);
  const std::string script = R"(
import sys
from shapely.geometry import Polygon
from shapely.affinity import translate
a, b = [Polygon([tuple(map(float, q.split(','))) for q in l.split()])
        for l in open(sys.argv[1]).read().split('\n') if l.strip()]
b = translate(b, a.bounds[0] - b.bounds[0], a.bounds[1] - b.bounds[1])
print(repr(a.symmetric_difference(b).area / a.area))
)";
  const double want = std::stod(runPythonOracle(script, ringsText({skew, star})));
  EXPECT_NEAR(m.areaDiff, want, 0.001);
  EXPECT_EQ(m.sameShape, want <= 0.01);
  m = compareInlayShapes({}, female, 0.01);
  EXPECT_FALSE(m.sameShape);
  EXPECT_EQ(m.areaDiff, 1.0);
}

// The largest inscribed circle agrees with GEOS within the medial axis's sample spacing.
TEST(InlaySearch, MaxInscribedRadiusMatchesGeos) {
  GEOSContextHandle_t geos = GEOS_init_r();
  for (const Polyline& ring : {starRing({0, 0}, 20, 8), circleRing({5, 5}, 7),
                               Polyline{{0, 0}, {30, 0}, {30, 4}, {0, 4}}}) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, ring.size() + 1, 2);
    for (std::size_t i = 0; i <= ring.size(); ++i) {
      const Vec2 p = ring[i % ring.size()];
      GEOSCoordSeq_setXY_r(geos, seq, i, p.x, p.y);
    }
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(geos, seq);
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(geos, shell, nullptr, 0);
    GEOSGeometry* line = GEOSMaximumInscribedCircle_r(geos, poly, 0.001);
    double length = 0;
    GEOSLength_r(geos, line, &length);
    const double total = polylineLength(ring, true);
    const double spacing = std::clamp(total / 8000, 0.05, 0.5);
    EXPECT_NEAR(maxInscribedRadius(PolygonSet{ring}), length, spacing);
    GEOSGeom_destroy_r(geos, line);
    GEOSGeom_destroy_r(geos, poly);
  }
  GEOS_finish_r(geos);
  EXPECT_EQ(maxInscribedRadius({}), 0);
}

}  // namespace
}  // namespace torlen
