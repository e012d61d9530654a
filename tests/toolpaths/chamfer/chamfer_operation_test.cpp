// Chamfer. Oracles: the moves stamped with the tool's true shape into a 0.02 mm height field
// (support/stock_reference.h) across a straight edge and a circle and compared with the bevel
// plane; shapely's buffer for the pass loops; LinuxCNC's rs274 for every program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "support/stock_reference.h"
#include "toolpaths/chamfer/chamfer.h"
#include "toolpaths/glyph_fixtures.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

CutSetup chamferSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -30;
  s.homeY = -30;
  s.topZ = 0;
  s.tolerance = 0.01;
  return s;
}

// The stock left along x = 10 (the straight edge) or through the circle's centre, per cell.
test::ReferenceGrid chamferSection(const Toolpath& tp, const Tool& tool, double y0, double y1) {
  test::ReferenceGrid g;
  g.cell = 0.02;
  g.cols = 1;
  g.rows = static_cast<std::int64_t>(std::round((y1 - y0) / g.cell));
  g.originX = 10 - g.cell / 2;
  g.originY = y0;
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

struct ChamferFaceCase {
  const char* name;
  ToolPtr tool;
  double angle, width, allowance;
  CutSide side;
  ChamferSlope slope;
  CutDirection direction;
  bool circle;
};

TEST(ChamferOperation, FaceAgainstTheBevelPlane) {
  ToolPtr v90 = newTool("V-bit", tkVBit, 12.7);
  v90->includedAngle = 90;
  v90->fluteLength = 10;
  ToolPtr v90passes = cloneTool(*v90);
  v90passes->passDepth = 1;
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 0.6;
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->stepover = 1;
  ToolPtr radiused = newTool("Radiused", tkRadiusedEndMill, 8);
  radiused->cornerRadius = 3;
  radiused->stepover = 1;
  std::vector<ChamferFaceCase> cases{
      {"vbit", v90, 45, 3, 0, csInside, cslDownToVector, cdClimb, false},
      {"vbit three passes", v90passes, 45, 3, 0, csOutside, cslDownAway, cdConventional, false},
      {"vbit circle", v90, 45, 3, 0.2, csInside, cslDownToVector, cdConventional, true},
      {"ball", ball, 45, 5, 0, csInside, cslDownAway, cdClimb, false},
      {"end mill", mill, 30, 3, 0, csOutside, cslDownToVector, cdClimb, true},
      {"radiused", radiused, 45, 2, 0.1, csInside, cslDownToVector, cdConventional, false},
  };
  const Path edge = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}}, false);
  std::vector<Vec2> ring;
  for (int i = 0; i < 360; ++i)
    ring.push_back({10 + 15 * std::cos(i * kPi / 180), 15 * std::sin(i * kPi / 180)});
  const Path circle = pathFromPoints(ring, true);
  for (const ChamferFaceCase& c : cases) {
    ChamferParams p;
    p.angle = c.angle;
    p.width = c.width;
    p.allowance = c.allowance;
    p.side = c.side;
    p.slope = c.slope;
    p.direction = c.direction;
    ToolpathPtr tp =
        generateChamfer({c.circle ? &circle : &edge, 1}, c.tool, p, chamferSetup(), "C");
    ASSERT_FALSE(tp->moves.empty()) << c.name;
    EXPECT_EQ(tp->opKind, "Chamfer");
    ChamferPlan plan = planChamfer(c.tool.get(), p);
    const double a = plan.angle * kPi / 180, t = std::tan(a);
    const double lift = c.allowance / std::sin(a);
    // The section runs across the chamfer, over y from -(15 + width + 5) to width + 5 about the
    // vector at y = 0 (edge) or y = -15 (the circle's lowest point, its centre at y = 0).
    const double base = c.circle ? -15 : 0;
    test::ReferenceGrid g = chamferSection(*tp, *c.tool, base - 12, base + 12);
    double gouge = 0, left = 0;
    for (std::int64_t j = 0; j < g.rows; ++j) {
      double y = g.originY + (static_cast<double>(j) + 0.5) * g.cell;
      // w across from the vector, positive on the chamfer's side.
      double w = y - base;
      if (c.side != csInside) w = -w;
      if (w < 0.05 || w > plan.width - 0.05) continue;
      double plane = c.slope == cslDownToVector ? -plan.depth + w / t : -w / t;
      // The face moved out by the allowance, no higher than the material top.
      double face = std::min(plane + lift, 0.0);
      double z = g.z[static_cast<std::size_t>(j)];
      gouge = std::max(gouge, face - z);
      left = std::max(left, z - face);
    }
    EXPECT_LT(gouge, 0.01) << c.name;
    if (!plan.coarse) {
      EXPECT_LT(left, 0.02) << c.name;
    }
    test::expectRs274MatchesMoves(*tp);
  }
}

// The feed moves between the first plunge and the next rise, as points.
std::vector<Vec3> chamferFirstCut(const Toolpath& tp) {
  std::vector<Vec3> cut;
  bool in = false;
  for (const Move& m : tp.moves) {
    if (m.kind == mkPlunge) in = true;
    if (in && m.kind == mkRapid) break;
    if (in) cut.push_back(moveEnd(m));
  }
  return cut;
}

TEST(ChamferOperation, OverlapLeadsRampsAndOrder) {
  ToolPtr v = newTool("V-bit", tkVBit, 12.7);
  v->includedAngle = 90;
  const Path square = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
  ChamferParams p;
  p.width = 1;
  p.side = csOutside;
  p.overlap = 5;
  ToolpathPtr tp = generateChamfer({&square, 1}, v, p, chamferSetup(), "C");
  std::vector<Vec3> cut = chamferFirstCut(*tp);
  ASSERT_GE(cut.size(), 3u);
  // Round the loop, back to its first point and on 5 mm along it.
  Vec2 first{cut.front().x, cut.front().y};
  Vec2 end{cut.back().x, cut.back().y};
  EXPECT_NEAR(length(end - first), 5, 1e-6);
  test::expectRs274MatchesMoves(*tp);

  // An arc lead of 3: the plunge 3 back along the start and 3 out to the free side.
  p.overlap = 0;
  p.lead.kind = lkArc;
  p.lead.length = 3;
  tp = generateChamfer({&square, 1}, v, p, chamferSetup(), "C");
  cut = chamferFirstCut(*tp);
  Vec3 plunge = cut.front();
  Vec3 start = cut[12];
  Vec3 next = cut[13];
  Vec2 u = normalisedOrZero(Vec2{next.x - start.x, next.y - start.y});
  Vec2 free = leftNormal(u);
  Vec2 offsetFromStart = Vec2{plunge.x - start.x, plunge.y - start.y};
  EXPECT_NEAR(dot(offsetFromStart, u), -3, 1e-6);
  EXPECT_NEAR(dot(offsetFromStart, free), 3, 1e-6);
  test::expectRs274MatchesMoves(*tp);

  // A zigzag ramp on an open line, and a linear ramp on a loop.
  p.lead.kind = lkNone;
  p.ramp = {rkZigzag, 4};
  const Path line = pathFromPoints(std::vector<Vec2>{{0, 0}, {30, 0}}, false);
  test::expectRs274MatchesMoves(*generateChamfer({&line, 1}, v, p, chamferSetup(), "C"));
  p.ramp = {rkLinear, 4};
  test::expectRs274MatchesMoves(*generateChamfer({&square, 1}, v, p, chamferSetup(), "C"));

  // Two outlines: every pass of the nearer one first.
  p.ramp = {};
  v->passDepth = 0.3;
  const Path far = pathFromPoints(std::vector<Vec2>{{60, 0}, {80, 0}, {80, 20}, {60, 20}}, true);
  std::vector<Path> both{far, square};
  tp = generateChamfer(both, v, p, chamferSetup(), "C");
  bool reachedFar = false;
  int plungesNear = 0;
  for (const Move& m : tp->moves) {
    if (m.kind != mkPlunge) continue;
    if (m.x > 40) {
      reachedFar = true;
    } else {
      EXPECT_FALSE(reachedFar) << "back to the near outline";
      ++plungesNear;
    }
  }
  EXPECT_GT(plungesNear, 1);
  EXPECT_TRUE(reachedFar);
}

// Input, per loop: "mitre|round d d ..." (the candidate offsets of the loop's depth), the
// shape's rings (the largest is the outline, the others its holes) one a line, "loop", the loop's
// points. Prints the smallest Hausdorff distance from the loop to a ring of the shape's buffer at
// one of the offsets.
constexpr const char* kChamferBufferScript = R"(
import sys
import numpy as np
from shapely.geometry import LineString, Polygon
def pts(line):
    v = list(map(float, line.split()))
    return [(v[k], v[k + 1]) for k in range(0, len(v), 2)]
def dense(c):
    c = np.asarray(c)
    d = np.diff(c, axis=0)
    n = np.maximum(1, np.ceil(np.hypot(d[:, 0], d[:, 1]) / 0.01)).astype(int)
    seg = np.repeat(np.arange(len(d)), n)
    t = (np.arange(n.sum()) - np.repeat(np.cumsum(n) - n, n) + 1) / np.repeat(n, n)
    return LineString(np.vstack([c[:1], c[seg] + d[seg] * t[:, None]]))
# GEOS measures from the vertices of each to the whole of the other: densified on one side in
# turn, that covers every point of both.
def hausdorff(p, q):
    return max(dense(p).hausdorff_distance(LineString(q)),
               dense(q).hausdorff_distance(LineString(p)))
for b in open(sys.argv[1]).read().split('end\n'):
    lines = [l for l in b.split('\n') if l.strip()]
    if not lines: continue
    head = lines[0].split()
    js = 2 if head[0] == 'mitre' else 1
    cut = lines.index('loop')
    rings = sorted((pts(l) for l in lines[1:cut]), key=lambda r: -Polygon(r).area)
    loop = pts(lines[cut + 1])
    candidates = []
    for d in map(float, head[1:]):
        shape = Polygon(rings[0], rings[1:]).buffer(d, join_style=js, mitre_limit=4.0,
                                                     resolution=16)
        polys = [shape] if shape.geom_type == 'Polygon' else list(shape.geoms)
        for poly in polys:
            candidates += [list(r.coords) for r in [poly.exterior] + list(poly.interiors)]
    # The ring nearest by vertices, then measured in full.
    ring = min(candidates, key=lambda r: LineString(loop).hausdorff_distance(LineString(r)))
    print('%.9f' % hausdorff(loop, ring))
)";

struct ChamferCutLoop {
  double z = 0;
  Polyline points;
};

// The loops cut without leads, ramps or overlap: from each plunge, the feeds up to the rise.
std::vector<ChamferCutLoop> chamferCutLoops(const Toolpath& tp) {
  std::vector<ChamferCutLoop> loops;
  bool cutting = false;
  for (const Move& m : tp.moves) {
    if (m.kind == mkPlunge) {
      loops.push_back({m.z, {{m.x, m.y}}});
      cutting = true;
    } else if (m.kind != mkFeed) {
      cutting = false;
    } else if (cutting) {
      loops.back().points.push_back({m.x, m.y});
    }
  }
  return loops;
}

std::string chamferNumbers(const Polyline& points) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : points) out << p.x << ' ' << p.y << ' ';
  return out.str();
}

TEST(ChamferOperation, LetterOAndSquareLoopsMatchShapelysBuffer) {
  const std::vector<Path> letterO = test::glyphPaths("O");
  ASSERT_EQ(letterO.size(), 2u);
  const Path square = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 0.6;
  ToolPtr vbit = newTool("V-bit", tkVBit, 12.7);
  vbit->includedAngle = 90;
  vbit->passDepth = 0.4;
  struct ChamferLoopCase {
    const char* name;
    ToolPtr tool;
    std::vector<Path> paths;
    CutSide side;
    ChamferSlope slope;
    bool sharp;
  };
  const std::vector<ChamferLoopCase> cases{
      {"letter O", vbit, letterO, csOutside, cslDownAway, true},
      {"letter O round", vbit, letterO, csOutside, cslDownAway, false},
      {"square mitre", ball, {square}, csOutside, cslDownToVector, true},
      {"square round", ball, {square}, csOutside, cslDownAway, false},
      {"square inside", ball, {square}, csInside, cslDownToVector, true}};
  std::string input;
  std::vector<std::string> names;
  for (const ChamferLoopCase& c : cases) {
    ChamferParams p;
    p.width = c.paths.size() == 2 ? 1.5 : 3;
    p.side = c.side;
    p.slope = c.slope;
    p.sharpCorners = c.sharp;
    ToolpathPtr tp = generateChamfer(c.paths, c.tool, p, chamferSetup(), "C");
    const ChamferPlan plan = planChamfer(c.tool.get(), p);
    ASSERT_GT(plan.passCount, 1) << c.name;
    const std::vector<ChamferCutLoop> loops = chamferCutLoops(*tp);
    // Every pass cuts the outline and, on the letter, its counter.
    EXPECT_EQ(loops.size(), static_cast<std::size_t>(plan.passCount) * c.paths.size()) << c.name;
    std::string rings;
    for (const Path& path : c.paths) rings += chamferNumbers(flattenPath(path, 0.01)) + "\n";
    for (const ChamferCutLoop& loop : loops) {
      std::string offsets;
      for (std::size_t i = 0; i < plan.tipDepths.size(); ++i)
        if (std::abs(-plan.tipDepths[i] - loop.z) < 1e-9)
          offsets += " " + test::fullPrecision(c.side == csInside ? -plan.passOffsets[i]
                                                                  : plan.passOffsets[i]);
      ASSERT_FALSE(offsets.empty()) << c.name << ": a loop at no pass's depth";
      input += std::string(c.sharp ? "mitre" : "round") + offsets + "\n" + rings + "loop\n" +
               chamferNumbers(loop.points) + "\nend\n";
      names.push_back(c.name);
    }
    if (c.paths.size() == 2) {
      // Outside a letter O the outline's loops grow outward and the counter's shrink into it.
      const double outline = std::abs(polygonArea(flattenPath(c.paths[0], 0.01)));
      const double counter = std::abs(polygonArea(flattenPath(c.paths[1], 0.01)));
      int grown = 0, shrunk = 0;
      for (const ChamferCutLoop& loop : loops) {
        const double area = std::abs(polygonArea(loop.points));
        grown += area > outline;
        shrunk += area < counter;
      }
      EXPECT_EQ(grown, plan.passCount) << c.name;
      EXPECT_EQ(shrunk, plan.passCount) << c.name;
    }
    test::expectRs274MatchesMoves(*tp);
  }
  std::istringstream out(test::runPythonOracle(kChamferBufferScript, input));
  for (const std::string& name : names) {
    double d = 1;
    out >> d;
    EXPECT_LT(d, 0.01) << name;
  }
}

TEST(ChamferOperation, RefusesUnsafeAndOversizedRequests) {
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  const Path square = pathFromPoints(std::vector<Vec2>{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
  CutSetup low = chamferSetup();
  low.safeZ = 0;
  EXPECT_EQ(test::valueErrorOf([&] {
              generateChamfer({&square, 1}, ball, {}, low, "C");
            }),
            "Safe Z must lie above the material surface");
  ChamferParams wide;
  wide.width = 1e9;
  EXPECT_EQ(test::valueErrorOf([&] {
              generateChamfer({&square, 1}, ball, wide, chamferSetup(), "C");
            }),
            "Chamfer width: more than 10000 passes");
  // Nothing to cut: no moves, no message.
  const Path dot = pathFromPoints(std::vector<Vec2>{{1, 1}}, false);
  EXPECT_TRUE(generateChamfer({&dot, 1}, ball, {}, chamferSetup(), "C")->moves.empty());
}

}  // namespace
}  // namespace torlen
