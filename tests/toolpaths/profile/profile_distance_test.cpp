// Oracles: shapely builds the vectors' regions and its own round buffer of them, numpy and
// scipy measure how far every cut lies from their boundaries; the letters are DejaVu Sans outlines
// read by fontTools.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/polygon/polygon.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/glyph_fixtures.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/profile/profile_fixtures.h"

namespace torlen {
namespace {

// Reads one record per line: V a closed ring, O an open vector, C a cut, D the distance and side,
// and E to measure what was gathered and start afresh. Rings combine by symmetric difference, so a
// ring inside another becomes a hole. Each cut gives a C line with the least and greatest distance
// of its points from the vectors, plus side letters for open ones. Rings with cuts also give an H
// line, the Hausdorff distance to the target: side 0 buffers outwards, 2 keeps the boundary, any
// other value buffers inwards.
constexpr const char* kDistanceScript = R"(
import sys
import numpy as np
from shapely.geometry import Polygon, MultiLineString
from scipy.spatial import cKDTree
def segments(lines):
    a, b = [], []
    for l in lines:
        c = np.asarray(l.coords)
        a.append(c[:-1]); b.append(c[1:])
    return np.concatenate(a), np.concatenate(b)
def edges(geom):
    if geom.geom_type == 'LineString' or geom.geom_type == 'LinearRing': return [geom]
    return list(geom.geoms)
def dist(points, a, b):
    # Distance of every point to the segments a-b, through points 0.005 mm apart on them.
    return cKDTree(dense(a, b, 0.005)).query(points)[0]
def dense(a, b, step):
    pts = [a[:1]]
    for x, y in zip(a, b):
        n = max(1, int(np.ceil(np.hypot(*(y - x)) / step)))
        pts.append(x + (y - x) * (np.arange(1, n + 1) / n)[:, None])
    return np.concatenate(pts)
rings, opens, cuts = [], [], []
def flush(d, side):
    if rings:
        geom = Polygon(rings[0])
        for r in rings[1:]:
            geom = geom.symmetric_difference(Polygon(r))
        a, b = segments(edges(geom.boundary))
    else:
        a, b = segments([MultiLineString(opens).geoms[0]])
    for c in cuts:
        pts = np.asarray(c)
        ds = dist(pts, a, b)
        line = 'C %.6f %.6f' % (ds.min(), ds.max())
        if opens:
            # The side of each point: the cross product with its nearest segment.
            d2 = b - a
            signs = set()
            for p in pts[::10]:
                t = np.clip(((p - a) * d2).sum(1) / np.maximum((d2 * d2).sum(1), 1e-300), 0, 1)
                q = a + t[:, None] * d2
                k = np.argmin(((p - q) ** 2).sum(1))
                cr = d2[k][0] * (p[1] - a[k][1]) - d2[k][1] * (p[0] - a[k][0])
                if abs(cr) > 1e-3: signs.add('L' if cr > 0 else 'R')
            line += ' ' + ''.join(sorted(signs))
        print(line)
    if rings and cuts:
        target = geom.boundary if side == 2 else geom.buffer(d if side == 0 else -d, resolution=256, join_style=1).boundary
        ta, tb = segments(edges(target))
        ca = np.concatenate([np.asarray(c)[:-1] for c in cuts if len(c) > 1])
        cb = np.concatenate([np.asarray(c)[1:] for c in cuts if len(c) > 1])
        there = dist(np.concatenate([ca, cb[-1:]]), ta, tb).max()
        back = dist(dense(ta, tb, 0.01), ca, cb).max()
        print('H %.6f' % max(there, back))
    print('E')
d, side = 0, 0
for line in open(sys.argv[1]):
    w = line.split()
    if not w: continue
    pts = [(float(w[i]), float(w[i + 1])) for i in range(1, len(w) - 1, 2)]
    if w[0] == 'V': rings.append(pts)
    elif w[0] == 'O': opens.append(pts)
    elif w[0] == 'C': cuts.append(pts)
    elif w[0] == 'D': d, side = float(w[1]), int(w[2])
    elif w[0] == 'E':
        flush(d, side)
        rings, opens, cuts = [], [], []
)";

// The allowance may be negative, which lets the cut come nearer to the vector than the tool
// radius.
struct DistanceCase {
  std::string name;
  std::vector<Path> paths;
  CutSide side;
  double allowance;
  double diameter = 3.175;
};

// All cases go into one input, so Python runs once; its answers are matched to the cases by
// counting E lines. The moves of each case are also written as G-code and must pass the rs274
// interpreter.
TEST(ProfileDistance, CutsLieAtRadiusAndAllowanceFromTheirVectors) {
  Polyline square = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  Path hole = circlePath({20, 20}, 8);
  Path star = starPath({100, 20}, 20, 7, 5, 0);
  // A dumbbell whose 2 mm bridge is narrower than the tool.
  Polyline web = {{150, 0},  {170, 0},  {170, 9},  {180, 9},  {180, 0},  {200, 0},
                  {200, 20}, {180, 20}, {180, 11}, {170, 11}, {170, 20}, {150, 20}};
  std::vector<Path> plate = {test::ringPath(square), hole};
  std::vector<Path> letters = test::glyphPaths("gB&8@e");
  // Six characters yielding more than eight paths means that inner contours came along with the
  // outer ones.
  ASSERT_GT(letters.size(), 8u);
  std::vector<DistanceCase> cases = {
      {"plate outside", plate, csOutside, 0},
      {"plate inside", plate, csInside, 0},
      {"plate outside allowance", plate, csOutside, 0.5},
      {"plate on the line", plate, csOnLine, 0.5},
      {"star outside", {star}, csOutside, 0},
      {"star inside", {star}, csInside, -0.3},
      {"web inside", {test::ringPath(web)}, csInside, 0},
      {"web outside", {test::ringPath(web)}, csOutside, 0},
      {"letters outside", letters, csOutside, 0},
      {"letters inside", letters, csInside, 0, 0.6},
  };
  CutSetup setup = test::plainSetup();
  std::ostringstream input;
  std::vector<std::size_t> cutCounts;
  for (const DistanceCase& c : cases) {
    ToolPtr tool = test::profileEndMill(c.diameter);
    double r = c.diameter / 2;
    ProfileParams p = defaultProfileParams();
    // Pass depth equals cut depth, so there is a single level and the slice at -3 below holds the
    // whole cut.
    p.cutDepth = 3;
    p.passDepth = 3;
    p.side = c.side;
    p.allowance = c.allowance;
    ToolpathPtr tp = profileToolpath(c.paths, tool, p, setup, c.name, {});
    // Expected distance of the tool centre: the star inside gives 1.5875 - 0.3 = 1.2875, while a
    // cut on the line gives 0 even with its allowance of 0.5.
    double d = c.side == csOnLine ? 0 : r + c.allowance;
    // The side travels as its enumerator's number, which the script compares with 0 and 2, so
    // reordering CutSide would break the match.
    input << "D " << d << ' ' << int(c.side) << '\n';
    for (const Path& v : c.paths) input << 'V' << test::pointsLine(flattenPath(v, 0.001)) << '\n';
    std::size_t count = 0;
    for (const test::CutRun& run : test::cutRuns(*tp)) {
      Polyline at = test::runAtZ(run, -3);
      // A single point makes no segment to measure; skipping it here also keeps it out of the
      // count.
      if (at.size() < 2) continue;
      input << 'C' << test::pointsLine(at) << '\n';
      ++count;
    }
    input << "E\n";
    cutCounts.push_back(count);
    test::Rs274Result rs = test::runRs274(test::movesToNgc(*tp, {}));
    EXPECT_EQ(rs.exitCode, 0) << c.name << ": " << rs.output.substr(0, 400);
  }
  test::TempDir dir;
  std::istringstream out(test::runPython(dir, kDistanceScript, input.str()));
  std::size_t index = 0;
  // In mm, well above the 0.001 flattening tolerance and the script's 0.005 sampling step.
  const double kWithin = 0.02;
  for (std::string line; std::getline(out, line);) {
    // Stops surplus output from indexing past the last case.
    ASSERT_LT(index, cases.size());
    const DistanceCase& c = cases[index];
    double d = c.side == csOnLine ? 0 : c.diameter / 2 + c.allowance;
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    if (tag == "C") {
      double lo = 0, hi = 0;
      w >> lo >> hi;
      // Both ends of the range are held to d: the least catches a cut that comes too close, the
      // greatest one that strays.
      EXPECT_NEAR(lo, d, kWithin) << c.name;
      EXPECT_NEAR(hi, d, kWithin) << c.name;
    } else if (tag == "H") {
      double h = 0;
      w >> h;
      // The C lines judge only cuts that exist. This one also measures from the target back to the
      // cuts, so a lobe of the dumbbell left uncut shows up here.
      EXPECT_LT(h, kWithin) << c.name << " (Hausdorff to shapely's buffer)";
    } else if (tag == "E") {
      // A case without cuts prints neither C nor H and would otherwise pass unnoticed.
      EXPECT_GT(cutCounts[index], 0u) << c.name << " has no cut";
      ++index;
    }
  }
  // Fails if the script stopped before answering every case.
  EXPECT_EQ(index, cases.size());
}

TEST(ProfileDistance, OpenVectorsAreCutOnTheAskedSide) {
  Polyline zig = {{0, 0}, {20, 0}, {30, 15}, {45, 5}, {60, 5}};
  std::vector<Path> paths = {pathFromPoints(zig, false)};
  ToolPtr tool = test::profileEndMill(6);
  struct Case {
    CutSide side;
    CutDirection direction;
    // Side of the vector as drawn, L for left and R for right; empty when no sampled point is
    // clearly off the line.
    const char* sign;
    bool drawnWay;
  };
  // In both offset climb rows the vector lies on the right of the tool's travel: a cut on side R
  // therefore runs against the drawn direction, one on side L along it.
  const Case cases[] = {
      {csOutside, cdClimb, "R", false},
      {csOutside, cdConventional, "R", true},
      {csInside, cdClimb, "L", true},
      {csOnLine, cdClimb, "", true},
  };
  std::ostringstream input;
  std::vector<bool> drawnWay;
  for (const Case& c : cases) {
    ProfileParams p = defaultProfileParams();
    p.cutDepth = 2;
    p.passDepth = 2;
    p.side = c.side;
    p.direction = c.direction;
    ToolpathPtr tp = profileToolpath(paths, tool, p, test::plainSetup(), "open", {});
    auto runs = test::cutRuns(*tp);
    // One open vector at one level has to give one unbroken run, which the next line relies on.
    ASSERT_EQ(runs.size(), 1u);
    Polyline at = test::runAtZ(runs[0], -2);
    // The run's direction against the vector's: nearer its last point first means reversed.
    drawnWay.push_back(length(at.front() - zig.front()) < length(at.front() - zig.back()));
    // With an O record and no rings the script skips the buffer comparison, so the D values have
    // no effect and no H line comes back.
    input << "D " << (c.side == csOnLine ? 0 : 3) << " 0\nO" << test::pointsLine(zig) << "\nC"
          << test::pointsLine(at) << "\nE\n";
  }
  test::TempDir dir;
  std::istringstream out(test::runPython(dir, kDistanceScript, input.str()));
  std::size_t index = 0;
  for (std::string line; std::getline(out, line);) {
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    if (tag == "E") {
      ++index;
      continue;
    }
    const Case& c = cases[index];
    double lo = 0, hi = 0;
    std::string sign;
    // On the line there is no third word; the read fails and leaves the sign empty, as that row
    // expects.
    w >> lo >> hi >> sign;
    double d = c.side == csOnLine ? 0 : 3;
    EXPECT_NEAR(lo, d, 0.02) << index;
    // The upper bound also rules out mitred corners: at (20, 0) the vector turns by about 56
    // degrees, and a mitre on the outer side would reach about 3.4.
    EXPECT_NEAR(hi, d, 0.02) << index;
    EXPECT_EQ(sign, c.sign) << index;
    EXPECT_EQ(drawnWay[index], c.drawnWay) << index;
  }
  EXPECT_EQ(index, std::size(cases));
}

}  // namespace
}  // namespace torlen
