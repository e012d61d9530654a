// Oracle: shapely's intersection of the path and the cutters flattened at
// 1e-5; cut points measured against the true lines, arcs and Beziers.
#include "geometry/edit/smart_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "base/constants.h"
#include "edit_fixtures.h"
#include "geometry/edit/smart_cut_steps.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Checks cutting a path where other paths cross it, from the flattened pieces up to the finished
// result. Segments are first approximated by short edges, edges are intersected in pairs, and the
// crossings come back as path parameters, a segment index plus a fraction within it. Those
// parameters then feed the functions that insert vertices, split the path, or remove the section
// nearest to a clicked point. Cases with known coordinates come first, followed by random curves
// whose number of crossings is compared with shapely.
Path cutLine(Vec2 a, Vec2 b) { return pathFromPoints(std::vector<Vec2>{a, b}, false); }

// The sides are segments 0 to 3 in the order bottom, right, top, left. On a 10 by 5 rectangle the
// parameter 2.5 is therefore the middle of the top side, (5,5).
Path rectangle(double w, double h) {
  return pathFromPoints(std::vector<Vec2>{{0, 0}, {w, 0}, {w, h}, {0, h}}, true);
}

Vec2 pointAt(const Path& path, double v) {
  // The index is capped at the last segment so that a parameter equal to the segment count means
  // that segment's end, not the start of one that does not exist. The parameter must not be
  // negative.
  int i = std::min(static_cast<int>(std::floor(v)), segmentCount(path) - 1);
  return segmentPoint(path, i, v - i);
}

TEST(SegmentPiece, StepsAndNonFiniteShapes) {
  Path p = newPath(false);
  addVertex(p, {0, 0});
  arcTo(p, {10, 0}, 1);
  bezierTo(p, {12, 5}, {15, 5}, {20, 0});
  lineTo(p, {30, 0});
  SegmentPiece arc = segmentPiece(p, 0, 0.002);
  // A half circle of radius 5 at 0.002: steps of 2 acos(1 - 0.0004).
  EXPECT_EQ(arc.points.size() - 1,
            static_cast<std::size_t>(std::ceil(std::numbers::pi / (2 * std::acos(1 - 0.0004)))));
  // The last point and parameter are compared exactly, so neighbouring pieces meet without a gap
  // from rounding.
  EXPECT_TRUE(arc.points.back() == (Vec2{10, 0}));
  EXPECT_EQ(arc.params.back(), 1);
  // A piece also carries its true segment as a path of two vertices, with the bulge, next to the
  // flattened points.
  EXPECT_EQ(arc.segment.verts.size(), 2u);
  EXPECT_EQ(arc.segment.verts[0].bulge, 1);
  SegmentPiece curve = segmentPiece(p, 1, 0.002);
  EXPECT_GE(curve.points.size(), 5u);
  EXPECT_LE(curve.points.size(), 2001u);
  EXPECT_EQ(segmentPiece(p, 2, 0.002).points.size(), 2u);
  // With control heights 0, 5, 5, 0 the curve peaks at t = 0.5 with 5 * 3/4 = 3.75. The bounds
  // follow the curve and not its control points, which reach 5.
  EXPECT_NEAR(curve.bounds.maxY, 3.75, 1e-3);
  // Bulges and control points an imported file may carry: one step each.
  for (double bad : {kNaN, kInf}) {
    Path q = p;
    q.verts[0].bulge = bad;
    EXPECT_EQ(segmentPiece(q, 0, 0.002).points.size(), 2u);
    q.verts[1].c1 = {bad, 0};
    EXPECT_EQ(segmentPiece(q, 1, 0.002).points.size(), 2u);
    // An infinite tolerance still gives a valid curve the minimum of four steps, while a NaN
    // tolerance falls back to a single one.
    EXPECT_EQ(segmentPiece(p, 1, bad).points.size(), bad == kInf ? 5u : 2u);
  }
}

TEST(IntersectEdges, CrossingsSlackAndNaN) {
  auto hit = intersectEdges({0, 0}, {10, 0}, {4, -1}, {4, 3});
  ASSERT_TRUE(hit);
  // The pair holds the position along the first edge and then along the second: x = 4 is 0.4 of
  // the way to 10, and y = 0 is a quarter of the way from -1 to 3.
  EXPECT_DOUBLE_EQ(hit->first, 0.4);
  EXPECT_DOUBLE_EQ(hit->second, 0.25);
  // Parallel edges have no single crossing and give no result.
  EXPECT_FALSE(intersectEdges({0, 0}, {10, 0}, {0, 1}, {10, 1}));
  // 1e-7 units of slack past an end, clamped back.
  auto slack = intersectEdges({0, 0}, {10, 0}, {10 + 5e-8, -1}, {10 + 5e-8, 1});
  ASSERT_TRUE(slack);
  EXPECT_EQ(slack->first, 1);
  EXPECT_FALSE(intersectEdges({0, 0}, {10, 0}, {10 + 1e-6, -1}, {10 + 1e-6, 1}));
  EXPECT_FALSE(intersectEdges({0, 0}, {10, kNaN}, {4, -1}, {4, 3}));
}

TEST(CrossingParams, PartCases) {
  // A rectangle cut by a line through two opposite sides.
  Path rect = rectangle(10, 5);
  std::vector<Path> cutter{cutLine({5, -1}, {5, 6})};
  // The line x = 5 meets the bottom side halfway, at 0.5, and the top side halfway, at 2.5. The
  // results are in path order.
  auto params = crossingParams(rect, cutter, false);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_NEAR(params[0], 0.5, 1e-12);
  EXPECT_NEAR(params[1], 2.5, 1e-12);
  // The click lies nearest to the right side, so the section from 0.5 to 2.5 is removed. What is
  // kept runs on from (5,5) over the left side and through the path's seam to (5,0), as one open
  // piece.
  SmartCutResult right = smartCut(rect, params, {10.2, 2.5});
  ASSERT_EQ(right.kept.size(), 1u);
  EXPECT_LT(length(firstPoint(right.kept[0]) - Vec2{5, 5}), 1e-12);
  EXPECT_LT(length(endPoint(right.kept[0]) - Vec2{5, 0}), 1e-12);
  EXPECT_EQ(right.kept[0].verts.size(), 4u);
  EXPECT_EQ(right.removed.verts.size(), 4u);
  // The section computed for the same click is the one that would be removed; its second vertex is
  // the corner (10,0).
  EXPECT_LT(length(smartCutSection(rect, params, {10.2, 2.5}).verts[1].p - Vec2{10, 0}), 1e-12);

  // Crossed once: the closed path is whole, removed entirely or opened.
  auto once = crossingParams(rect, std::vector<Path>{cutLine({5, -1}, {5, 2})}, false);
  ASSERT_EQ(once.size(), 1u);
  // One cut on a closed path does not bound a smaller section, so a click takes the whole path and
  // nothing is kept.
  SmartCutResult all = smartCut(rect, once, {1, 1});
  EXPECT_TRUE(all.kept.empty());
  EXPECT_EQ(all.removed.verts.size(), 5u);
  auto opened = splitPathAt(rect, once);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_FALSE(opened[0].closed);
  // Opened at the crossing, the path has its four corners plus the cut point at both ends, six
  // vertices.
  EXPECT_EQ(opened[0].verts.size(), 6u);
  // Without cuts the path comes back as one piece that is still closed.
  EXPECT_EQ(splitPathAt(rect, {}).size(), 1u);
  EXPECT_TRUE(splitPathAt(rect, {})[0].closed);

  // An open line: the clicked side goes; crossings at its ends are no cuts.
  Path open = cutLine({0, 0}, {10, 0});
  auto at4 = crossingParams(open,
                            std::vector<Path>{cutLine({4, -1}, {4, 1}), cutLine({0, -1}, {0, 1}),
                                              cutLine({10, 1}, {10, -1})},
                            false);
  ASSERT_EQ(at4.size(), 1u);
  SmartCutResult cut = smartCut(open, at4, {1, 0.5});
  ASSERT_EQ(cut.kept.size(), 1u);
  EXPECT_LT(length(firstPoint(cut.kept[0]) - Vec2{4, 0}), 1e-12);
  EXPECT_LT(length(endPoint(cut.removed) - Vec2{4, 0}), 1e-12);

  // Two cutters through one point give one cut; on a closed path a crossing
  // at the seam is one cut, not two.
  EXPECT_EQ(crossingParams(
                open, std::vector<Path>{cutLine({4, -1}, {4, 1}), cutLine({3, -1}, {5, 1})}, false)
                .size(),
            1u);
  auto seam = crossingParams(rect, std::vector<Path>{cutLine({-1, -1}, {1, 1})}, false);
  ASSERT_EQ(seam.size(), 1u);
  // The corner (0,0) is the start of segment 0 and also the end of segment 3. It is reported as 0
  // and not as 4.
  EXPECT_NEAR(seam[0], 0, 1e-9);

  // Self crossings: a figure eight crosses itself once, seen from both of
  // its segments; neighbours sharing a vertex do not cross.
  Path eight = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);
  auto self = crossingParams(eight, {}, true);
  ASSERT_EQ(self.size(), 2u);
  EXPECT_NEAR(self[0], 0.5, 1e-12);
  EXPECT_NEAR(self[1], 2.5, 1e-12);
  // The last segment stops at (5,0.5). At that height the first one is at x = 4.75, so the two
  // come close without touching, and the shared vertices must not count either.
  Path vee = pathFromPoints(std::vector<Vec2>{{0, 10}, {5, 0}, {10, 10}, {5, 0.5}}, false);
  EXPECT_TRUE(crossingParams(vee, {}, true).empty());
  EXPECT_TRUE(crossingParams(Path{}, cutter, true).empty());
}

// Four cuts fall on a single arc. Once the arc has been split, a parameter of the whole arc no
// longer fits the remaining part, so a cut made without converting it would miss its line.
TEST(CutPathAt, SeveralCutsOnOneSegmentLandOnTheCrossings) {
  Path arc = newPath(false);
  addVertex(arc, {10, 0});
  arcTo(arc, {-10, 0}, 1);
  std::vector<Path> cutters;
  // The cutters go from left to right but the arc runs from x = 10 to x = -10. The cuts must
  // therefore follow the path, at 8, 3, -1 and -6, and not the order of the cutters.
  for (double x : {-6.0, -1.0, 3.0, 8.0}) cutters.push_back(cutLine({x, -1}, {x, 12}));
  auto params = crossingParams(arc, cutters, false);
  ASSERT_EQ(params.size(), 4u);
  CutPath cp = cutPathAt(arc, params);
  ASSERT_EQ(cp.cuts.size(), 4u);
  EXPECT_EQ(cp.path.verts.size(), 6u);
  const double xs[] = {8, 3, -1, -6};
  for (int k = 0; k < 4; ++k) {
    // The cuts are vertex indices into the returned path, where the four new vertices stand
    // between the two old ones.
    Vec2 p = cp.path.verts[cp.cuts[k]].p;
    EXPECT_NEAR(p.x, xs[k], 1e-9);
    // A distance of 10 from the centre shows that the new vertices lie on the true arc and not on
    // a chord of its flattened form.
    EXPECT_NEAR(length(p), 10, 1e-9);
  }
  auto pieces = splitPathAt(arc, params);
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_LT(test::hausdorff(pieces, {arc}), 1e-9);
  double sum = 0;
  for (const Path& p : pieces) sum += test::trueLength(p);
  // The five pieces together must have the length of a half circle of radius 10.
  EXPECT_NEAR(sum, 10 * std::numbers::pi, 1e-9);
  // Non-finite values are no cuts.
  EXPECT_TRUE(cutPathAt(arc, std::vector<double>{kNaN, kInf}).cuts.size() <= 1);
}

TEST(SectionAround, OpenAndClosed) {
  std::vector<std::int64_t> cuts{2, 5};
  // Each case asks which cuts enclose position s among nine vertices. On an open path the outer
  // sections end at vertex 0 or 8. On a closed path they are one section across the seam, so s = 6
  // and s = 1 both give 5 to 2.
  struct Case {
    bool closed;
    std::int64_t s, from, to;
    bool whole;
  } cases[] = {
      {false, 0, 0, 2, false}, {false, 3, 2, 5, false}, {false, 6, 5, 8, false},
      {true, 3, 2, 5, false},  {true, 6, 5, 2, false},  {true, 1, 5, 2, false},
  };
  for (const Case& c : cases) {
    CutSection got = sectionAround(cuts, 9, c.s, c.closed);
    EXPECT_EQ(got.from, c.from) << c.s;
    EXPECT_EQ(got.to, c.to) << c.s;
    EXPECT_EQ(got.whole, c.whole);
  }
  // One cut on a closed path, or no cut at all, encloses no part, and the section is then the
  // whole path.
  EXPECT_TRUE(sectionAround(std::vector<std::int64_t>{3}, 9, 1, true).whole);
  EXPECT_TRUE(sectionAround({}, 9, 1, false).whole);
}

// Compares random mixtures of lines, arcs and Beziers with shapely. Shapely supplies the number of
// crossings; their positions are measured against the true curves, since its flattened input is
// itself off by up to 1e-5.
TEST(CrossingParams, MatchesShapelyOnCurves) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> coord(-12, 12);
  std::uniform_int_distribution<int> kind(0, 2);
  auto randomPath = [&](int segments) {
    Path p = newPath(false);
    addVertex(p, {coord(rng), coord(rng)});
    for (int k = 0; k < segments; ++k) {
      Vec2 to{coord(rng), coord(rng)};
      switch (kind(rng)) {
        case 0:
          lineTo(p, to);
          break;
        case 1:
          // The bulge lies between -1 and 1, so an arc is at most a half circle, bending to either
          // side.
          arcTo(p, to, coord(rng) / 12);
          break;
        default:
          bezierTo(p, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, to);
          break;
      }
    }
    return p;
  };
  for (int round = 0; round < 6; ++round) {
    Path path = randomPath(5);
    // Odd rounds close the path, which adds a segment from the last vertex back to the first.
    path.closed = round % 2 == 1;
    std::vector<Path> cutters;
    for (int c = 0; c < 4; ++c) cutters.push_back(randomPath(3));
    // The path must be the first entry: the script takes item 0 as the path and the rest as
    // cutters.
    std::vector<test::HausdorffSide> lines{{flattenPath(path, 1e-5), path.closed}};
    for (const Path& c : cutters) lines.push_back({flattenPath(c, 1e-5), false});
    auto counts = test::runShapely(R"(
from shapely.geometry import MultiLineString
items = read_polylines(sys.argv[1])
path = geometry(*items[0])
cutters = MultiLineString([pts for closed, pts in items[1:]])
x = path.intersection(cutters)
print(sum(1 for g in getattr(x, 'geoms', [x]) if g.geom_type == 'Point' and not g.is_empty))
)",
                                   lines);
    ASSERT_EQ(counts.size(), 1u);
    auto params = crossingParams(path, cutters, false);
    EXPECT_EQ(static_cast<double>(params.size()), counts[0]) << "round " << round;
    for (double v : params) {
      Vec2 p = pointAt(path, v);
      // The limit of 1e-7 is a hundred times finer than the flattening given to shapely, so a
      // crossing has to be refined on the true curves to pass.
      EXPECT_LT(test::distanceToPath(path, p), 1e-7);
      double toCutter = 1e300;
      // A parameter does not say which cutter it came from, so the nearest one is measured.
      for (const Path& c : cutters) toCutter = std::min(toCutter, test::distanceToPath(c, p));
      EXPECT_LT(toCutter, 1e-7) << "round " << round << " at " << v;
    }
  }
}

TEST(CrossingParams, BezierAcrossACircleIsRefined) {
  Path circle = newPath(true);
  addVertex(circle, {5, 0});
  arcTo(circle, {-5, 0}, 1);
  arcTo(circle, {5, 0}, 1);
  closePath(circle);
  Path curve = newPath(false);
  addVertex(curve, {-8, -3});
  bezierTo(curve, {-2, 9}, {3, -9}, {8, 4});
  // The circle is the cutter here and the Bezier the path. The curve starts and ends outside the
  // radius of 5, at distances of about 8.5 and 8.9, so it enters the circle once and leaves it
  // once.
  auto params = crossingParams(curve, std::vector<Path>{circle}, false);
  ASSERT_EQ(params.size(), 2u);
  for (double v : params) {
    Vec2 p = pointAt(curve, v);
    // A crossing must lie on both curves at once, which is checked here against the exact radius
    // and below against the Bezier.
    EXPECT_NEAR(length(p), 5, 1e-7);
    EXPECT_LT(test::distanceToPath(curve, p), 1e-7);
  }
}

}  // namespace
}  // namespace torlen
