// Fluting. Oracles: an independent reference in Python (shapely's LineString.project and
// hausdorff_distance on the vector, numpy for the ramp) and LinuxCNC's rs274 for every program.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "toolpaths/lineops/lineops.h"
#include "toolpaths/lineops/lineops_fixtures.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// One pass along a flute: the points from the plunge to the rise.
struct FlutePass {
  std::vector<Vec3> points;
};

// The passes of a toolpath, checking the moves round each: a travel at safe Z, a plunge, feeds
// and a rapid straight up to safe Z.
std::vector<FlutePass> flutePasses(const Toolpath& tp) {
  std::vector<FlutePass> passes;
  bool cutting = false;
  for (const Move& m : tp.moves) {
    if (m.kind == mkPlunge) {
      EXPECT_FALSE(cutting);
      passes.push_back({{moveEnd(m)}});
      cutting = true;
    } else if (m.kind == mkFeed) {
      EXPECT_TRUE(cutting);
      if (cutting) passes.back().points.push_back(moveEnd(m));
    } else {
      EXPECT_EQ(m.kind, mkRapid);
      EXPECT_DOUBLE_EQ(m.z, tp.safeZ);
      if (cutting) {
        EXPECT_EQ(m.x, passes.back().points.back().x);
        EXPECT_EQ(m.y, passes.back().points.back().y);
      }
      cutting = false;
    }
  }
  EXPECT_FALSE(cutting);
  return passes;
}

std::string fluteNumbers(const std::vector<Vec2>& points) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : points) out << p.x << ' ' << p.y << ' ';
  return out.str();
}

// Per case: "case ramp rampLength smooth top startDepth cutDepth", the vector finely flattened,
// the flute the tool follows (flattened at the setup's tolerance, in cut order), then one line
// per pass "depth x y z ...". Prints per pass: the Hausdorff distance to the vector, the largest
// height error, how far the lowest point lies above top - cutDepth, the widest sample gap inside
// the ramps, and the samples in the start and end ramps.
constexpr const char* kFluteScript = R"(
import sys
import numpy as np
from shapely.geometry import LineString, Point
lines = open(sys.argv[1]).read().split('\n')
i = 0
while i < len(lines) and lines[i].startswith('case'):
    head = lines[i].split()
    ramp, rl, smooth = int(head[1]), float(head[2]), head[3] == '1'
    top, start, cut, npass = float(head[4]), float(head[5]), float(head[6]), int(head[7])
    v = [float(t) for t in lines[i + 1].split()]
    f = [float(t) for t in lines[i + 2].split()]
    vector = LineString(list(zip(v[0::2], v[1::2])))
    flute = LineString(list(zip(f[0::2], f[1::2])))
    L = flute.length
    a = b = 0.0
    if ramp == 1: a = min(rl, L)
    if ramp == 2: b = min(rl, L)
    if ramp == 3: a = b = min(rl, L / 2)
    if ramp == 4: a = L
    for k in range(npass):
        p = [float(t) for t in lines[i + 3 + k].split()]
        Z = p[0]
        pts = np.array(p[1:]).reshape(-1, 3)
        cut_line = LineString(pts[:, :2]) if len(pts) > 1 else Point(pts[0, :2])
        haus = cut_line.hausdorff_distance(vector)
        x = np.array([flute.project(Point(q[0], q[1])) for q in pts])
        # The closing point of a closed flute projects onto its start: it is the far end.
        if len(x) > 1 and x[-1] < x[-2]: x[-1] = L
        fac = np.ones_like(x)
        if a > 1e-9: fac = np.where(x < a, np.minimum(x / a, 1.0), fac)
        if b > 1e-9: fac = np.where(x > L - b, np.minimum(fac, (L - x) / b), fac)
        if smooth:
            u = np.clip(fac, 0, 1)
            fac = u * u * (3 - 2 * u)
        want = top - start - fac * (Z - start)
        dz = np.max(np.abs(pts[:, 2] - want))
        below = np.min(pts[:, 2]) - (top - cut)
        inramp = ((x <= a + 1e-9) & (a > 0)) | ((x >= L - b - 1e-9) & (b > 0))
        gaps = np.diff(x)
        both = inramp[1:] & inramp[:-1]
        gap = np.max(gaps[both]) if both.any() else 0.0
        nstart = int(np.sum((x > 1e-9) & (x <= a + 1e-9))) if a > 0 else 0
        nend = int(np.sum((x >= L - b - 1e-9) & (x < L - 1e-9))) if b > 0 else 0
        print('%.9f %.3e %.9f %.9f %d %d' % (haus, dz, below, gap, nstart, nend))
    i += 3 + npass
)";

struct FluteCase {
  const char* what;
  Path vector;
  FlutingRamp ramp;
  double rampLength;
  bool smooth;
  bool reverse;
  double gap;        // the widest ramp sample gap allowed
  int startSamples;  // -1: not checked
  int endSamples;    // -1: not checked
  double deepestAt;  // the one distance along the flute at full depth; NaN: not checked
};

Path flArc(Vec2 a, Vec2 b, double bulge, Vec2 c) {
  Path p;
  addVertex(p, a);
  arcTo(p, b, bulge);
  lineTo(p, c);
  return p;
}

Path flLine(Vec2 a, Vec2 b) {
  std::vector<Vec2> pts{a, b};
  return pathFromPoints(pts, false);
}

TEST(Fluting, DepthFollowsTheRampAlongEveryVector) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<FluteCase> cases = {
      {"both ends, smooth, with an arc", flArc({0, 0}, {30, 0}, 0.6, {45, 10}), frBothEnds, 12,
       true, false, 0.5 + 1e-6, -1, -1, nan},
      {"start, straight, reversed", flArc({0, 0}, {30, 0}, 0.6, {45, 10}), frStart, 20, false, true,
       20.0 / 24 + 1e-6, -1, -1, nan},
      // An end ramp alone is sampled every 0.5 mm whatever its length: 24 / 0.5 samples.
      {"end alone", flLine({0, 0}, {40, 0}), frEnd, 24, true, false, 0.5 + 1e-6, 0, 48, nan},
      // A start ramp of 24 is sampled every 24 / 24 mm.
      {"start alone", flLine({0, 0}, {40, 0}), frStart, 24, true, false, 1 + 1e-6, 24, 0, nan},
      // Shorter than twice the ramp: each ramp is half the flute, full depth only at the middle.
      {"both ends on a short flute", flLine({0, 0}, {10, 0}), frBothEnds, 20, false, false,
       0.5 + 1e-6, -1, -1, 5},
      {"full length", flLine({0, 0}, {30, 5}), frFullLength, 20, true, false,
       std::hypot(30, 5) / 24 + 1e-6, -1, 0, std::hypot(30, 5)},
      {"no ramp", flLine({0, 0}, {30, 5}), frNone, 20, true, false, 0, 0, 0, nan},
      {"closed once round", rectPath(0, 0, 20, 10), frStart, 15, true, false, 15.0 / 24 + 1e-6, -1,
       -1, nan},
      {"closed once round, reversed, both ends", rectPath(0, 0, 20, 10), frBothEnds, 15, false,
       true, 0.625 + 1e-6, -1, -1, nan},
  };
  std::string input;
  std::vector<std::size_t> passCounts;
  for (const FluteCase& c : cases) {
    SCOPED_TRACE(c.what);
    FlutingParams p = defaultFlutingParams();
    p.startDepth = 0.5;
    p.cutDepth = 3;
    p.passDepth = 1.5;
    p.ramp = c.ramp;
    p.rampLength = c.rampLength;
    p.smooth = c.smooth;
    p.direction = c.reverse ? cdConventional : cdClimb;
    std::vector<Path> paths{c.vector};
    ToolpathPtr tp = calcFluting(paths, test::endMill(6), p, test::lineOpSetup(), "F");
    EXPECT_EQ(tp->opKind, "Fluting");
    test::expectRs274MatchesMoves(*tp);
    EXPECT_NEAR(tp->seconds, toolpathSeconds(*tp, 3000), 1e-9);
    std::vector<FlutePass> passes = flutePasses(*tp);
    // Start depth 0.5 to 3 in passes of at most 1.5: 1.75 and 3, the shallower first.
    ASSERT_EQ(passes.size(), 2u);
    Polyline flute = flattenPath(c.vector, 0.01);
    if (c.vector.closed) flute.push_back(flute.front());
    if (c.reverse) std::reverse(flute.begin(), flute.end());
    // Each pass starts at the flute's first point; a closed vector comes back to it.
    for (const FlutePass& pass : passes) {
      EXPECT_EQ(pass.points.front().x, flute.front().x);
      EXPECT_EQ(pass.points.front().y, flute.front().y);
      EXPECT_EQ(pass.points.back().x, flute.back().x);
      EXPECT_EQ(pass.points.back().y, flute.back().y);
    }
    if (!std::isnan(c.deepestAt)) {
      const FlutePass& last = passes.back();
      Vec2 start = flute.front();
      int deepest = 0;
      for (const Vec3& q : last.points)
        if (std::abs(q.z + 3) < 1e-9) {
          ++deepest;
          EXPECT_NEAR(length(Vec2{q.x, q.y} - start), c.deepestAt, 1e-6);
        }
      EXPECT_EQ(deepest, 1);
    }
    if (c.ramp == frNone) {
      // Straight in at the start, then the whole flute at the pass depth.
      for (const Vec3& q : passes.back().points) EXPECT_DOUBLE_EQ(q.z, -3);
    }
    Polyline vector = flattenPath(c.vector, 0.001);
    if (c.vector.closed) vector.push_back(vector.front());
    input += "case " + std::to_string(static_cast<int>(c.ramp)) + " " +
             test::fullPrecision(c.rampLength) + " " + (c.smooth ? "1" : "0") + " 0 0.5 3 " +
             std::to_string(passes.size()) + "\n" + fluteNumbers(vector) + "\n" +
             fluteNumbers(flute) + "\n";
    double depths[2] = {1.75, 3};
    for (std::size_t k = 0; k < passes.size(); ++k) {
      std::ostringstream line;
      line.precision(17);
      line << depths[k];
      for (const Vec3& q : passes[k].points) line << ' ' << q.x << ' ' << q.y << ' ' << q.z;
      input += line.str() + "\n";
    }
    passCounts.push_back(passes.size());
  }
  std::istringstream out(test::runPythonOracle(kFluteScript, input));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    for (std::size_t k = 0; k < passCounts[i]; ++k) {
      double haus = -1, dz = -1, below = -1, gap = -1;
      int nstart = -1, nend = -1;
      out >> haus >> dz >> below >> gap >> nstart >> nend;
      ASSERT_TRUE(out) << "oracle output ended early";
      EXPECT_LE(haus, 0.01);
      EXPECT_LE(dz, 1e-9);
      EXPECT_GE(below, -1e-9);
      EXPECT_LE(gap, cases[i].gap);
      if (cases[i].startSamples >= 0) {
        EXPECT_EQ(nstart, cases[i].startSamples);
      }
      if (cases[i].endSamples >= 0) {
        EXPECT_EQ(nend, cases[i].endSamples);
      }
    }
  }
}

TEST(Fluting, FlutesNearestFirstEachAtAllDepths) {
  // Three flutes; from home (-20, -20) the nearest first vertex is (0, 0), then (0, 10), then
  // (30, 30), whatever the input order.
  std::vector<Path> paths{flLine({30, 30}, {50, 30}), flLine({0, 10}, {20, 10}),
                          flLine({0, 0}, {20, 0}),
                          pathFromPoints(std::vector<Vec2>{{5, 5}}, false)};
  FlutingParams p = defaultFlutingParams();
  p.cutDepth = 3;
  p.passDepth = 1;
  ToolpathPtr tp = calcFluting(paths, test::endMill(6), p, test::lineOpSetup(), "F");
  std::vector<FlutePass> passes = flutePasses(*tp);
  ASSERT_EQ(passes.size(), 9u);
  double firstY[3] = {0, 10, 30};
  for (std::size_t k = 0; k < passes.size(); ++k) {
    EXPECT_EQ(passes[k].points.front().y, firstY[k / 3]) << k;
    double deepest = 0;
    for (const Vec3& q : passes[k].points) deepest = std::min(deepest, q.z);
    EXPECT_NEAR(deepest, -1.0 * (k % 3 + 1), 1e-9) << k;
  }
  // Without a pass depth of its own the tool's is used.
  p.passDepth = 0;
  ToolPtr tool = test::endMill(6);
  tool->passDepth = 1.5;
  EXPECT_EQ(flutePasses(*calcFluting(paths, tool, p, test::lineOpSetup(), "F")).size(), 6u);
}

TEST(Fluting, RefusedSettingsAndNothingToCut) {
  std::vector<Path> line{flLine({0, 0}, {10, 0})};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  FlutingParams p = defaultFlutingParams();
  struct Bad {
    double start, cut;
    const char* message;
  } bads[] = {{nan, 3, "Start depth is not a finite number"},
              {0, HUGE_VAL, "Cut depth is not a finite number"},
              {0, nan, "Cut depth is not a finite number"}};
  for (const Bad& b : bads) {
    p.startDepth = b.start;
    p.cutDepth = b.cut;
    EXPECT_EQ(test::valueErrorOf(
                  [&] { calcFluting(line, test::endMill(6), p, test::lineOpSetup(), "F"); }),
              b.message);
  }
  p = defaultFlutingParams();
  CutSetup low = test::lineOpSetup();
  low.safeZ = 0;
  EXPECT_EQ(test::valueErrorOf([&] { calcFluting(line, test::endMill(6), p, low, "F"); }),
            "Safe Z must lie above the material surface");
  // An end ramp is sampled every 0.5 mm: a long one is refused before any move is made.
  p.ramp = frEnd;
  p.rampLength = 1e9;
  std::vector<Path> far{flLine({0, 0}, {1e8, 0})};
  EXPECT_EQ(
      test::valueErrorOf([&] { calcFluting(far, test::endMill(6), p, test::lineOpSetup(), "F"); }),
      "Fluting: Ramp length asks for more than 20000000 moves");
  p.ramp = frNone;
  p.cutDepth = 10000;
  p.passDepth = 1;
  // 3,000 vertices in each of 10,000 passes.
  Polyline zigzag;
  for (int i = 0; i < 3000; ++i) zigzag.push_back({i * 1.0, (i % 2) * 1.0});
  std::vector<Path> many{pathFromPoints(zigzag, false)};
  EXPECT_EQ(
      test::valueErrorOf([&] { calcFluting(many, test::endMill(6), p, test::lineOpSetup(), "F"); }),
      "Fluting: Pass depth asks for more than 20000000 moves");
  // Paths of one vertex cut nothing and store no time.
  ToolpathPtr none =
      calcFluting(std::vector<Path>{pathFromPoints(std::vector<Vec2>{{1, 1}}, false)},
                  test::endMill(6), defaultFlutingParams(), test::lineOpSetup(), "F");
  EXPECT_TRUE(none->moves.empty());
  EXPECT_EQ(none->seconds, 0);
}

}  // namespace
}  // namespace torlen
