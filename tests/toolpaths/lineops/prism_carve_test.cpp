// Prism Carve. Oracles: the carve stamped with the V-bit's cone into a numpy height field at
// 0.05 mm and compared with the ideal prism (shapely for the region), shapely's buffer for each
// pass ring, DejaVu Sans outlines read by fontTools, and LinuxCNC's rs274 for every program.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "toolpaths/glyph_fixtures.h"
#include "toolpaths/lineops/lineops.h"
#include "toolpaths/lineops/lineops_fixtures.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

ToolPtr prismBit(double angle, double diameter, double tip = 0) {
  ToolPtr t = newTool("V-bit", tkVBit, diameter);
  t->includedAngle = angle;
  t->tipDiameter = tip;
  t->passDepth = 0;
  return t;
}

// One ring as cut: the plunge point and the moves round it, arcs as chords within 0.001.
struct PrismRing {
  double z = 0;
  Polyline points;
};

std::vector<PrismRing> prismRings(const Toolpath& tp) {
  std::vector<PrismRing> rings;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, 0.001)) {
    if (m.kind == mkPlunge) {
      EXPECT_NEAR(m.x, at.x, 1e-12);
      EXPECT_NEAR(m.y, at.y, 1e-12);
      rings.push_back({m.z, {{m.x, m.y}}});
    } else if (m.kind == mkFeed) {
      EXPECT_FALSE(rings.empty());
      EXPECT_DOUBLE_EQ(m.z, rings.back().z);
      rings.back().points.push_back({m.x, m.y});
    } else {
      EXPECT_GE(m.z, tp.safeZ);
    }
    at = moveEnd(m);
  }
  for (const PrismRing& r : rings) {
    EXPECT_LT(length(r.points.front() - r.points.back()), 1e-9) << "ring not closed";
  }
  return rings;
}

std::string prismNumbers(const Polyline& points) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : points) out << p.x << ' ' << p.y << ' ';
  return out.str();
}

// Input: "case depth startDepth t R top step", the region's rings, then the rings cut, each
// "z x y ...". Stamps every ring with the cone z + r / t (r up to R) into a 0.05 mm grid and
// prints the most the carve lies below the ideal prism top - depth + dist / t (capped at top -
// startDepth) anywhere, and the most it lies above it inside the region.
constexpr const char* kPrismSurfaceScript = R"(
import sys
import numpy as np
from shapely.geometry import Polygon
import shapely.vectorized
lines = open(sys.argv[1]).read().split('\n')
i = 0
while i < len(lines) and lines[i].startswith('case'):
    _, depth, start, t, R, top, nreg, nring = lines[i].split()
    depth, start, t, R, top = float(depth), float(start), float(t), float(R), float(top)
    nreg, nring = int(nreg), int(nring)
    rings = []
    for k in range(nreg):
        v = np.array([float(s) for s in lines[i + 1 + k].split()]).reshape(-1, 2)
        rings.append(v)
    cuts = []
    for k in range(nring):
        v = [float(s) for s in lines[i + 1 + nreg + k].split()]
        cuts.append((v[0], np.array(v[1:]).reshape(-1, 2)))
    i += 1 + nreg + nring
    region = Polygon(rings[0])
    for r in rings[1:]: region = region.symmetric_difference(Polygon(r))
    x0, y0, x1, y1 = region.bounds
    h = 0.05
    xs = np.arange(x0 - R, x1 + R, h) + h / 2
    ys = np.arange(y0 - R, y1 + R, h) + h / 2
    X, Y = np.meshgrid(xs, ys)
    H = np.full(X.shape, top)
    for z, pts in cuts:
        for a, b in zip(pts[:-1], pts[1:]):
            lo = np.minimum(a, b) - R; hi = np.maximum(a, b) + R
            c0, c1 = np.searchsorted(xs, lo[0]), np.searchsorted(xs, hi[0])
            r0, r1 = np.searchsorted(ys, lo[1]), np.searchsorted(ys, hi[1])
            px = X[r0:r1, c0:c1]; py = Y[r0:r1, c0:c1]
            d = b - a; L2 = d @ d
            s = np.clip(((px - a[0]) * d[0] + (py - a[1]) * d[1]) / L2, 0, 1) if L2 > 0 else 0 * px
            r = np.hypot(px - (a[0] + s * d[0]), py - (a[1] + s * d[1]))
            H[r0:r1, c0:c1] = np.minimum(H[r0:r1, c0:c1], np.where(r <= R, z + r / t, np.inf))
    # Distance of every cell to the region's edges.
    D = np.full(X.shape, np.inf)
    for ring in rings:
        for a, b in zip(ring, np.roll(ring, -1, axis=0)):
            d = b - a; L2 = d @ d
            if L2 == 0: continue
            s = np.clip(((X - a[0]) * d[0] + (Y - a[1]) * d[1]) / L2, 0, 1)
            D = np.minimum(D, np.hypot(X - (a[0] + s * d[0]), Y - (a[1] + s * d[1])))
    ideal = np.minimum(top - depth + D / t, top - start)
    inside = shapely.vectorized.contains(region, X, Y)
    below = np.max(ideal - H)
    above = np.max((H - ideal)[inside])
    print('%.6f %.6f' % (below, above))
)";

struct PrismCase {
  const char* what;
  std::vector<Path> paths;
  double angle, diameter, depth, passDepth;
};

TEST(PrismCarve, CarveFollowsTheBevelWithoutGouging) {
  std::vector<Vec2> strip{{0, 0}, {30, 0}, {30, 10}, {0, 10}};
  const PrismCase cases[] = {
      // Narrow strokes come to ridges below the surface, the bowl of the e to a flat top.
      {"glyph", test::glyphPaths("e"), 60, 3, 1, 0.25},
      // Half a 10 mm strip is below depth x tan(60): a ridge along its middle.
      {"10 mm strip", {pathFromPoints(strip, true)}, 120, 4, 4, 0.5},
      {"rectangle", {rectPath(0, 0, 40, 30)}, 90, 4, 2, 0.5},
  };
  std::string input;
  for (const PrismCase& c : cases) {
    SCOPED_TRACE(c.what);
    PrismParams p = defaultPrismParams();
    p.depth = c.depth;
    p.passDepth = c.passDepth;
    ToolPtr bit = prismBit(c.angle, c.diameter);
    // Offsets and arc fits keep within the tolerance across the bevel, which a 60 degree flank
    // turns into 1.7 times as much in height.
    ToolpathPtr tp = calcPrismCarve(c.paths, bit, p, test::lineOpSetup(0.004), "P");
    EXPECT_EQ(tp->opKind, "Prism Carve");
    EXPECT_NEAR(tp->seconds, toolpathSeconds(*tp, 3000), 1e-9);
    test::expectRs274MatchesMoves(*tp);
    std::vector<PrismRing> rings = prismRings(*tp);
    ASSERT_FALSE(rings.empty());
    // Shallowest pass first; every ring at one of the pass heights, the last at the prism depth.
    EXPECT_DOUBLE_EQ(rings.back().z, -c.depth);
    for (std::size_t k = 1; k < rings.size(); ++k) EXPECT_LE(rings[k].z, rings[k - 1].z);
    PolygonSet region = pathsToPolygons(c.paths, 0.001);
    double t = std::tan(c.angle / 2 * M_PI / 180);
    input += "case " + test::fullPrecision(c.depth) + " 0 " + test::fullPrecision(t) + " " +
             test::fullPrecision(c.diameter / 2) + " 0 " + std::to_string(region.size()) + " " +
             std::to_string(rings.size()) + "\n";
    for (const Polyline& r : region) input += prismNumbers(r) + "\n";
    for (const PrismRing& r : rings)
      input += test::fullPrecision(r.z) + " " + prismNumbers(r.points) + "\n";
  }
  std::istringstream out(test::runPythonOracle(kPrismSurfaceScript, input));
  for (const PrismCase& c : cases) {
    SCOPED_TRACE(c.what);
    double below = -1, above = -1;
    out >> below >> above;
    ASSERT_TRUE(out);
    EXPECT_LE(below, 0.01);
    EXPECT_LE(above, c.passDepth + 0.02);
  }
}

// Input: per pass "case offset n" then n rings cut at that pass, then the region's rings. Prints
// per pass the Hausdorff distance between the rings cut and the boundary of the region buffered
// by -offset.
constexpr const char* kPrismRingScript = R"(
import sys
from shapely.geometry import Polygon, MultiLineString
lines = open(sys.argv[1]).read().split('\n')
nreg = int(lines[0])
def ring(s):
    v = [float(t) for t in s.split()]
    return list(zip(v[0::2], v[1::2]))
region = Polygon(ring(lines[1]))
for k in range(1, nreg): region = region.symmetric_difference(Polygon(ring(lines[1 + k])))
i = 1 + nreg
while i < len(lines) and lines[i].startswith('case'):
    _, off, n = lines[i].split(); off = float(off); n = int(n)
    cut = MultiLineString([ring(lines[i + 1 + k]) for k in range(n)])
    i += 1 + n
    print('%.9f' % cut.hausdorff_distance(region.buffer(-off, 64).boundary))
)";

TEST(PrismCarve, PassRingsAreTheRegionBufferedInwards) {
  // A flat-tipped bit: the deepest pass runs half the tip inside the outline. A ring 6 wide with
  // a square beside it.
  std::vector<Path> paths{circlePath({0, 0}, 10), circlePath({0, 0}, 4), rectPath(15, -5, 8, 8)};
  PrismParams p = defaultPrismParams();
  p.startDepth = 0.5;
  p.depth = 2;
  p.passDepth = 0.5;
  ToolPtr bit = prismBit(90, 6, 0.4);
  ToolpathPtr tp = calcPrismCarve(paths, bit, p, test::lineOpSetup(), "P");
  test::expectRs274MatchesMoves(*tp);
  std::vector<PrismRing> rings = prismRings(*tp);
  PolygonSet region = pathsToPolygons(paths, 0.001);
  std::string input = std::to_string(region.size()) + "\n";
  for (const Polyline& r : region) input += prismNumbers(r) + "\n";
  std::vector<double> zs;
  for (std::size_t k = 0; k < rings.size();) {
    std::size_t e = k;
    while (e < rings.size() && rings[e].z == rings[k].z) ++e;
    double z = -rings[k].z;
    zs.push_back(z);
    input +=
        "case " + test::fullPrecision((p.depth - z) * 1 + 0.2) + " " + std::to_string(e - k) + "\n";
    for (std::size_t j = k; j < e; ++j) input += prismNumbers(rings[j].points) + "\n";
    k = e;
  }
  // Start depth 0.5 to 2 by 0.5: passes at 1, 1.5 and 2 below the top.
  ASSERT_EQ(zs.size(), 3u);
  EXPECT_DOUBLE_EQ(zs[0], 1);
  EXPECT_DOUBLE_EQ(zs[2], 2);
  std::istringstream out(test::runPythonOracle(kPrismRingScript, input));
  for (double z : zs) {
    double d = -1;
    out >> d;
    ASSERT_TRUE(out);
    EXPECT_LE(d, 0.02) << "pass at " << z;
  }
}

TEST(PrismCarve, OnePassAtTheDepthAndClimbRunsClockwise) {
  std::vector<Path> paths{rectPath(0, 0, 20, 10)};
  PrismParams p = defaultPrismParams();
  p.depth = 3;
  for (CutDirection d : {cdClimb, cdConventional}) {
    p.direction = d;
    // No pass depth anywhere: one pass, at the prism depth, on the outline for a pointed bit.
    ToolpathPtr tp = calcPrismCarve(paths, prismBit(60, 6), p, test::lineOpSetup(), "P");
    std::vector<PrismRing> rings = prismRings(*tp);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_DOUBLE_EQ(rings[0].z, -3);
    Polyline ring = rings[0].points;
    ring.pop_back();
    EXPECT_NEAR(std::abs(polygonArea(ring)), 200, 1e-6);
    // Climb runs clockwise round an outline, Conventional anticlockwise: the other way from
    // Pocket's Climb.
    EXPECT_EQ(isCounterClockwise(ring), d == cdConventional);
  }
}

TEST(PrismCarve, RefusedSettingsAndNothingToCut) {
  std::vector<Path> paths{rectPath(0, 0, 20, 10)};
  PrismParams p = defaultPrismParams();
  for (double angle : {180.0, 200.0, -10.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL}) {
    EXPECT_EQ(test::valueErrorOf(
                  [&] { calcPrismCarve(paths, prismBit(angle, 6), p, test::lineOpSetup(), "P"); }),
              "Prism Carve needs a V-bit: the tool's included angle must lie between 0 and 180 "
              "degrees")
        << angle;
  }
  // Any finite angle below 180 is a cone.
  EXPECT_FALSE(calcPrismCarve(paths, prismBit(179, 6), p, test::lineOpSetup(), "P")->moves.empty());
  p.depth = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(test::valueErrorOf(
                [&] { calcPrismCarve(paths, prismBit(90, 6), p, test::lineOpSetup(), "P"); }),
            "Prism depth is not a finite number");
  p = defaultPrismParams();
  p.startDepth = -HUGE_VAL;
  EXPECT_EQ(test::valueErrorOf(
                [&] { calcPrismCarve(paths, prismBit(90, 6), p, test::lineOpSetup(), "P"); }),
            "Start depth is not a finite number");
  p = defaultPrismParams();
  CutSetup low = test::lineOpSetup();
  low.safeZ = 0;
  EXPECT_EQ(test::valueErrorOf([&] { calcPrismCarve(paths, prismBit(90, 6), p, low, "P"); }),
            "Safe Z must lie above the material surface");
  // Open vectors only: nothing to carve, no time stored.
  std::vector<Vec2> line{{0, 0}, {10, 0}};
  ToolpathPtr none = calcPrismCarve(std::vector<Path>{pathFromPoints(line, false)}, prismBit(90, 6),
                                    p, test::lineOpSetup(), "P");
  EXPECT_TRUE(none->moves.empty());
  EXPECT_EQ(none->seconds, 0);
}

}  // namespace
}  // namespace torlen
