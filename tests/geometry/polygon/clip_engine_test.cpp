/*
 * Tests polygon clipping from its single steps up to whole operations. Rings are scaled and
 * rounded to integer segments tagged 0 for subject or 1 for clip, cut at their crossings until
 * none are left, merged into a planar graph, and walked into result rings. Small cases are
 * compared ring by ring with hand-computed output. Random, nested and very large cases are
 * compared by area with the Clipper library, which receives the same integer points, and pass
 * through shared validity checks. All random input comes from fixed seeds.
 */
#include "geometry/polygon/clip_engine.h"
#include "geometry/polygon/clip_engine_steps.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon_check.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::expectRegion;
using test::expectValid;
using test::netArea;
using test::roundingAllowance;

// Anticlockwise when x0 < x1 and y0 < y1, which gives the inside winding number +1.
Polyline rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Flips the direction and thereby the sign of the winding number. The new ring begins at the old
// last point.
Polyline reversed(Polyline r) { return Polyline(r.rbegin(), r.rend()); }

// Runs the whole pipeline. Both operands must go in at the same scale, since their integer points
// are compared with each other, and executeClip needs that scale again for its result. With no
// segments left the answer is the empty set.
PolygonSet clip(const PolygonSet& subject, const PolygonSet& clipSet, ClipOp op, FillRule fs,
                FillRule fc, double scale = 1) {
  std::vector<ClipSegment> segs;
  addClipPaths(segs, subject, 0, scale);
  addClipPaths(segs, clipSet, 1, scale);
  if (segs.empty()) return {};
  return executeClip(std::move(segs), {fs, fc}, op, scale);
}

// Turns expected integer rings into doubles for a direct == with the result. It applies no scale,
// so it fits clips run at scale 1.
PolygonSet toSet(const std::vector<std::vector<IntPoint>>& rings) {
  PolygonSet s;
  for (const auto& r : rings) {
    Polyline p;
    for (IntPoint q : r) p.push_back({static_cast<double>(q.x), static_cast<double>(q.y)});
    s.push_back(p);
  }
  return s;
}

TEST(ClipEngine, AddClipPathsDropsRepeatsAndShortRings) {
  std::vector<ClipSegment> segs;
  // At scale 10 the tiny ring's points all round to (0, 0) and it vanishes. The last ring loses
  // its doubled points and its explicit closing point, which leaves three corners and so three
  // segments, the last one leading back to (0, 0).
  addClipPaths(segs,
               {{{0, 0}, {1, 0}},                                   // two points
                {{0, 0}, {0.00001, 0}, {0, 0.00002}},               // one integer point
                {{0, 0}, {0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 0}}},  // repeats, closed
               1, 10);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].a, (IntPoint{0, 0}));
  EXPECT_EQ(segs[0].b, (IntPoint{20, 0}));
  EXPECT_EQ(segs[2].b, (IntPoint{0, 0}));
  for (const ClipSegment& s : segs) EXPECT_EQ(s.tag, 1);
  // Rounding half away from zero.
  EXPECT_EQ(toIntPoint({0.25, -0.25}, 2), (IntPoint{1, -1}));
  EXPECT_EQ(toIntPoint({-1.5, 2.4999}, 1), (IntPoint{-2, 2}));
  // Adding 0.5 and taking the floor would fail here: 0.49999999999999994 + 0.5 rounds to 1.0 in
  // double, although the nearest integer is 0.
  EXPECT_EQ(toIntPoint({0.49999999999999994, -0.5}, 1), (IntPoint{0, -1}));
  EXPECT_EQ(toIntPoint({-0.49999999999999994, 999999999999.5}, 1), (IntPoint{0, 1000000000000}));
}

// One whole operation at scale 1; fs is the fill rule of the subject and fc that of the clip set.
struct Case {
  const char* name;
  PolygonSet subject;
  PolygonSet clip;
  ClipOp op;
  FillRule fs;
  FillRule fc;
  std::vector<std::vector<IntPoint>> expected;  // rings, in order and from their first point
};

// The expected rings fix the output form: outlines run anticlockwise and holes clockwise whatever
// the input direction, and points in the middle of a straight run are dropped. Outlines that meet
// at one corner stay separate rings, while a hole that touches its outline at a vertex is joined
// to it, so that vertex appears twice.
TEST(ClipEngine, ArrangementCases) {
  const Polyline square = rect(0, 0, 10, 10);
  // Crosses itself at (5, 5). The left lobe winds +1 and the right one -1, so non-zero keeps both
  // and the right one comes out turned round.
  const Polyline eight{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  // In the rounding case the edge from (1, -1) to (2, 1) meets y = 0 at x = 1.5, which becomes (2,
  // 0). It meets the slanted edge at about (1.71, 0.43), which also becomes (2, 0), and x = 1
  // meets that edge at y = 2/3, which becomes (1, 1). The result is the triangle (1, 0), (2, 0),
  // (1, 1).
  const std::vector<Case> cases = {
      {"clockwise square, positive", {reversed(square)}, {}, coUnion, frPositive, frNonZero, {}},
      {"clockwise square, non-zero",
       {reversed(square)},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{10, 10}, {0, 10}, {0, 0}, {10, 0}}}},
      {"figure eight",
       {eight},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {5, 5}, {0, 10}}, {{10, 10}, {5, 5}, {10, 0}}}},
      {"shared edge merges",
       {rect(0, 0, 10, 10), rect(10, 0, 20, 10)},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {20, 0}, {20, 10}, {0, 10}}}},
      {"corner touch gives two rings",
       {rect(0, 0, 10, 10), rect(10, 10, 20, 20)},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}}},
      {"hole as reversed ring",
       {square, reversed(rect(3, 3, 7, 7))},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 7}, {7, 7}, {7, 3}, {3, 3}}}},
      {"hole by even-odd",
       {square, rect(3, 3, 7, 7)},
       {},
       coUnion,
       frEvenOdd,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{7, 3}, {3, 3}, {3, 7}, {7, 7}}}},
      {"same direction, non-zero",
       {square, rect(3, 3, 7, 7)},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"island difference",
       {square},
       {rect(3, 3, 7, 7)},
       coDifference,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{7, 3}, {3, 3}, {3, 7}, {7, 7}}}},
      {"identical xor", {square}, {square}, coXor, frNonZero, frNonZero, {}},
      {"identical intersection",
       {square},
       {square},
       coIntersection,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"out-and-back spike vanishes",
       {{{0, 0}, {10, 0}, {20, 0}}},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {}},
      {"spike on a square cancels",
       {{{0, 0}, {10, 0}, {15, 0}, {10, 0}, {10, 10}, {0, 10}}},
       {},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"crossing rounds half away from zero",
       {{{0, 0}, {3, 0}, {0, 1}}},
       {{{1, -1}, {2, 1}, {1, 1}}},
       coIntersection,
       frNonZero,
       frNonZero,
       {{{1, 0}, {2, 0}, {1, 1}}}},
      {"hole touching the outline at a vertex",
       {square, {{0, 5}, {5, 3}, {5, 7}}},
       {},
       coUnion,
       frEvenOdd,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {5, 7}, {5, 3}, {0, 5}}}},
      {"coincident edges of both operands",
       {rect(0, 0, 10, 10)},
       {rect(0, 0, 10, 5)},
       coDifference,
       frNonZero,
       frNonZero,
       {{{10, 5}, {10, 10}, {0, 10}, {0, 5}}}},
      {"collinear overlap, union",
       {rect(0, 0, 10, 10)},
       {rect(5, 10, 15, 20)},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {15, 10}, {15, 20}, {5, 20}, {5, 10}, {0, 10}}}},
      {"touching at a point on an edge: two rings",
       {rect(0, 0, 10, 10)},
       {{{10, 5}, {20, 0}, {20, 10}}},
       coUnion,
       frNonZero,
       frNonZero,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 5}, {20, 0}, {20, 10}}}},
  };
  for (const Case& c : cases) {
    const PolygonSet got = clip(c.subject, c.clip, c.op, c.fs, c.fc);
    // Ring order and the first point of each ring count in this comparison, so a change in the
    // order of the walk fails here even if the region is the same.
    EXPECT_EQ(got, toSet(c.expected)) << c.name;
    expectValid(got, 1, c.name);
  }
}

TEST(ClipEngine, EmptyInputGivesEmptySet) {
  std::vector<ClipSegment> segs;
  addClipPaths(segs, {}, 0, 10000);
  EXPECT_TRUE(segs.empty());
  // Called directly because the clip helper returns early without segments and would never reach
  // executeClip.
  EXPECT_TRUE(executeClip({}, {frNonZero, frNonZero}, coUnion, 10000).empty());
}

TEST(ClipEngine, IntersectSegmentsCases) {
  // aSplits and bSplits are the points where each segment has to be cut. A point that is already
  // an endpoint of a segment is not listed for that segment.
  struct SegCase {
    const char* name;
    IntPoint a0, a1, b0, b1;
    std::vector<IntPoint> aSplits, bSplits;
  };
  constexpr std::int64_t kL = kMaxClipCoordinate;
  // A crossing is rounded first and then checked against the endpoints. The diagonals of the unit
  // square meet at (0.5, 0.5), which rounds to (1, 1); that is the end of a, so just b is cut.
  // Collinear overlaps cut each segment at the other's endpoint inside it: 0 to 10 and 5 to 15
  // give cuts at 5 and 10.
  const std::vector<SegCase> cases = {
      {"proper crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, {{5, 5}}, {{5, 5}}},
      {"crossing at half rounds away from zero",
       {0, 0},
       {-3, 0},
       {-1, -1},
       {-2, 1},
       {{-2, 0}},
       {{-2, 0}}},
      {"rounded onto an endpoint of one", {0, 0}, {1, 1}, {0, 1}, {1, 0}, {}, {{1, 1}}},
      {"T-junction", {0, 0}, {10, 0}, {5, 0}, {5, 5}, {{5, 0}}, {}},
      {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, {{5, 0}}, {{10, 0}}},
      {"shared endpoint", {0, 0}, {10, 0}, {10, 0}, {10, 10}, {}, {}},
      {"shared endpoint, folded back along one line",
       {0, 0},
       {10, 0},
       {10, 0},
       {4, 0},
       {{4, 0}},
       {}},
      {"shared start, one running on past the other",
       {0, 0},
       {10, 5},
       {0, 0},
       {20, 10},
       {},
       {{10, 5}}},
      {"apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, {}, {}},
      // One unit of cross product at 2^40: float64 products call it collinear.
      {"near-collinear at the coordinate limit",
       {0, 0},
       {kL, kL - 1},
       {kL - 1, kL - 2},
       {kL - 1, -5},
       {},
       {}},
      {"crossing at the coordinate limit",
       {-kL, -kL},
       {kL, kL},
       {-kL, kL},
       {kL, -kL},
       {{0, 0}},
       {{0, 0}}},
  };
  for (const SegCase& c : cases) {
    ClipSegment a{c.a0, c.a1, 0, {}}, b{c.b0, c.b1, 1, {}};
    // True means that at least one segment received a split. Segments that merely share an
    // endpoint give false, which is what lets repeated splitting come to an end.
    const bool any = intersectSegments(a, b);
    EXPECT_EQ(any, !c.aSplits.empty() || !c.bSplits.empty()) << c.name;
    EXPECT_EQ(a.splits, c.aSplits) << c.name;
    EXPECT_EQ(b.splits, c.bSplits) << c.name;
  }
}

TEST(ClipEngine, StepsAndGraph) {
  // Two squares overlapping in a corner: two crossings, then a planar graph.
  std::vector<ClipSegment> segs;
  addClipPaths(segs, {rect(0, 0, 10, 10)}, 0, 1);
  addClipPaths(segs, {rect(5, 5, 15, 15)}, 1, 1);
  // The crossings are (10, 5) and (5, 10). Each cuts two of the eight edges in two, which makes 8
  // + 4 = 12 segments and 8 + 2 = 10 nodes. The second search must find nothing, the condition for
  // building the graph.
  EXPECT_TRUE(findIntersections(segs));
  segs = splitSegments(segs);
  EXPECT_EQ(segs.size(), 12u);
  EXPECT_FALSE(findIntersections(segs));
  const ClipGraph g = buildClipGraph(segs);
  EXPECT_EQ(g.nodes.size(), 10u);
  EXPECT_EQ(g.edges.size(), 12u);
  EXPECT_EQ(g.nodes[0], (IntPoint{0, 0}));
  // Node (10, 5) has four half-edges, anticlockwise from below.
  std::size_t v = 0;
  while (!(g.nodes[v] == IntPoint{10, 5})) ++v;
  std::vector<IntPoint> around;
  // firstHalfEdge holds offsets: the half-edges leaving node v fill the range from its own entry
  // up to the entry of v + 1.
  for (std::uint32_t k = g.firstHalfEdge[v]; k < g.firstHalfEdge[v + 1]; ++k) {
    const ClipEdge& e = g.edges[g.halfEdges[k] >> 1];
    // A half-edge number is twice the edge index plus a direction bit. With the bit clear it
    // leaves lo and points to hi, with the bit set the reverse, so this collects the far ends.
    around.push_back(g.nodes[static_cast<std::size_t>((g.halfEdges[k] & 1) ? e.lo : e.hi)]);
    // position is the inverse of halfEdges: it gives the place of a half-edge within the fan of
    // its own node.
    EXPECT_EQ(g.position[g.halfEdges[k]], k - g.firstHalfEdge[v]);
  }
  EXPECT_EQ(around, (std::vector<IntPoint>{{10, 0}, {15, 5}, {10, 10}, {5, 5}}));
  // Opposite segments of one operand cancel.
  const std::vector<ClipSegment> back{
      {{0, 0}, {5, 0}, 0, {}}, {{5, 0}, {0, 0}, 0, {}}, {{0, 0}, {5, 0}, 1, {}}};
  const ClipGraph h = buildClipGraph(back);
  ASSERT_EQ(h.edges.size(), 1u);
  EXPECT_EQ(h.edges[0].count, (std::array<std::int64_t, 2>{0, 1}));
}

TEST(ClipEngine, RejectsInputItCannotHandleExactly) {
  // One percent above the limit once multiplied by the scale 10000. The message gives the limit in
  // input units, 2^40 / 10000 = 109951162.7776.
  const double big = static_cast<double>(kMaxClipCoordinate) / 10000 * 1.01;
  std::vector<ClipSegment> segs;
  EXPECT_EQ(test::valueErrorOf([&] {
              addClipPaths(segs, {{{0, 0}, {NAN, 1}, {1, 1}}}, 0, 10000);
            }),
            "polygon coordinate is not a finite number");
  EXPECT_EQ(test::valueErrorOf([&] {
              addClipPaths(segs, {{{0, 0}, {INFINITY, 1}, {1, 1}}}, 0, 10000);
            }),
            "polygon coordinate is not a finite number");
  EXPECT_EQ(test::valueErrorOf([&] {
              addClipPaths(segs, {{{0, 0}, {big, 1}, {1, 1}}}, 0, 10000);
            }),
            "polygon coordinate too large to clip (the limit is 109951162.7776)");
  EXPECT_EQ(test::valueErrorOf([&] { addClipPaths(segs, {rect(0, 0, 1, 1)}, 2, 10000); }),
            "clip segment tag must be 0 (subject) or 1 (clip)");
  for (double scale : {0.0, -1.0, double(NAN), double(INFINITY)})
    EXPECT_EQ(test::valueErrorOf([&] { addClipPaths(segs, {rect(0, 0, 1, 1)}, 0, scale); }),
              "clipping scale must be a positive finite number");
  // The failing calls above must leave the list as it was, even where a valid point came before
  // the bad one.
  EXPECT_TRUE(segs.empty());
  // Segments made by hand are checked as well.
  std::vector<ClipSegment> raw{{{0, 0}, {kMaxClipCoordinate + 1, 0}, 0, {}}};
  EXPECT_EQ(test::valueErrorOf([&] {
              executeClip(raw, {frNonZero, frNonZero}, coUnion, 1);
            }),
            "integer polygon coordinate out of range (the limit is 1099511627776)");
  // A grid of crossing lines whose crossings would pass the edge limit.
  std::vector<ClipSegment> grid;
  const std::int64_t n = 1500;
  // Each of the 1500 vertical lines crosses each of the 1500 horizontal ones at odd integer
  // points, 2250000 crossings. Each crossing adds two pieces, so the 3000 segments would grow to
  // 4503000, above the limit of 4194304.
  for (std::int64_t i = 0; i < n; ++i) {
    grid.push_back({{i * 2 + 1, 0}, {i * 2 + 1, 2 * n}, 0, {}});
    grid.push_back({{0, i * 2 + 1}, {2 * n, i * 2 + 1}, 1, {}});
  }
  EXPECT_EQ(test::valueErrorOf([&] {
              executeClip(grid, {frNonZero, frNonZero}, coUnion, 1);
            }),
            "too many polygon edges to clip (the limit is 4194304)");
}

// Clipper 6.4 as the oracle for areas.
double clipperArea(const PolygonSet& subject, const PolygonSet& clipSet, ClipOp op, FillRule fs,
                   FillRule fc, double scale) {
  // Rounds with the same toIntPoint as the engine, so both work on identical integers and a
  // difference in area can't come from the input.
  const auto paths = [scale](const PolygonSet& set) {
    ClipperLib::Paths out;
    for (const Polyline& r : set) {
      ClipperLib::Path p;
      for (Vec2 v : r) {
        const IntPoint q = toIntPoint(v, scale);
        p.push_back({q.x, q.y});
      }
      out.push_back(p);
    }
    return out;
  };
  const auto fill = [](FillRule r) {
    return r == frEvenOdd    ? ClipperLib::pftEvenOdd
           : r == frPositive ? ClipperLib::pftPositive
                             : ClipperLib::pftNonZero;
  };
  // Indexed by the numeric value of ClipOp, so the order must follow the enum: union,
  // intersection, difference, xor.
  const ClipperLib::ClipType types[] = {ClipperLib::ctUnion, ClipperLib::ctIntersection,
                                        ClipperLib::ctDifference, ClipperLib::ctXor};
  ClipperLib::Clipper c;
  c.AddPaths(paths(subject), ClipperLib::ptSubject, true);
  c.AddPaths(paths(clipSet), ClipperLib::ptClip, true);
  ClipperLib::Paths solution;
  c.Execute(types[op], solution, fill(fs), fill(fc));
  // ClipperLib::Area is signed and negative for holes, so the plain sum is the net area. Dividing
  // by the scale squared brings it back to input units.
  double area = 0;
  for (const auto& p : solution) area += ClipperLib::Area(p);
  return area / (scale * scale);
}

// Makes a ring with corners from 0 up to extent. With grid set, corners fall on multiples of
// extent / 10 and about half the rings are rectangles, which can reach 1.5 * extent because their
// size is added to a corner.
Polyline randomRing(std::mt19937& rng, double extent, bool grid) {
  std::uniform_int_distribution<int> count(3, 8);
  std::uniform_real_distribution<double> coord(0, extent);
  std::uniform_int_distribution<int> cell(0, 10);
  Polyline r;
  if (grid && rng() % 2) {
    // Axis-aligned rectangles on a coarse grid: shared and collinear edges.
    const double x0 = cell(rng) * extent / 10, y0 = cell(rng) * extent / 10;
    // Widths and heights are 1 to 5 cells, so a rectangle is never flat.
    const double x1 = x0 + (cell(rng) % 5 + 1) * extent / 10;
    const double y1 = y0 + (cell(rng) % 5 + 1) * extent / 10;
    r = rect(x0, y0, x1, y1);
    // About half the rectangles run clockwise, which brings in negative windings and cancelling
    // edges.
    if (rng() % 2) r = reversed(r);
    return r;
  }
  const int n = count(rng);
  // Points are unordered, so rings cross themselves freely. The braces fix the evaluation order, x
  // drawn before y, which keeps a seed repeatable.
  for (int i = 0; i < n; ++i) {
    if (grid)
      r.push_back({cell(rng) * extent / 10, cell(rng) * extent / 10});
    else
      r.push_back({coord(rng), coord(rng)});
  }
  return r;
}

// Random self-crossing rings, coincident grid rectangles, every operation
// and fill rule: areas agree with Clipper, and the result is valid and
// covers what the operation keeps.
TEST(ClipEngine, RandomCasesAgreeWithClipper) {
  std::mt19937 rng(20261216);
  for (int iter = 0; iter < 400; ++iter) {
    const bool grid = iter % 3 == 0;
    const double scale = iter % 2 ? 10000 : 1;
    // Every fifth case on a tiny grid, where rounding keeps making crossings.
    const double extent = iter % 5 == 4 ? 4 + iter % 27 : iter % 2 ? 100 : 1000;
    PolygonSet subject, clipSet;
    // One to three subject rings but zero to two clip rings, so an empty clip set is among the
    // cases.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
      subject.push_back(randomRing(rng, extent, grid));
    for (int k = static_cast<int>(rng() % 3); k > 0; --k)
      clipSet.push_back(randomRing(rng, extent, grid));
    // The operation changes each round, the subject rule every 4 and the clip rule every 12, so 36
    // rounds in a row cover all 4 * 3 * 3 combinations and 400 rounds cover each at least 11
    // times.
    const auto op = static_cast<ClipOp>(iter % 4);
    const auto fs = static_cast<FillRule>((iter / 4) % 3);
    const auto fc = static_cast<FillRule>((iter / 12) % 3);
    const std::string what = "case " + std::to_string(iter);
    const PolygonSet got = clip(subject, clipSet, op, fs, fc, scale);
    // The area tolerance is worked out from the rings of both operands, since edges of either can
    // move when their crossings are rounded.
    PolygonSet all = subject;
    all.insert(all.end(), clipSet.begin(), clipSet.end());
    EXPECT_NEAR(netArea(got), clipperArea(subject, clipSet, op, fs, fc, scale),
                roundingAllowance(all, scale))
        << what;
    expectValid(got, scale, what);
    // Two integer units expressed in input coordinates: 2 at scale 1 and 0.0002 at scale 10000.
    expectRegion(subject, clipSet, op, fs, fc, got, 2 / scale, what);
    // A fatal assertion inside a helper leaves just that helper, so the loop has to look for it
    // here and stop, or later cases would bury the first failure.
    if (HasFatalFailure()) return;
  }
}

// Rounded crossing points make new crossings next to them; on this small
// grid they keep doing so for ten rounds of splitting. Every one must be
// split, or the face walk runs on a graph that is not planar.
TEST(ClipEngine, RoundingCascadeSettles) {
  const PolygonSet subject{{{5, 2}, {25, 3}, {5, 9}, {13, 6}, {6, 18}, {2, 3}, {11, 1}, {23, 3}},
                           {{8, 23}, {16, 21}, {25, 11}, {7, 0}, {17, 20}, {11, 22}}};
  const PolygonSet clipSet{{{9, 2}, {22, 21}, {3, 11}, {13, 25}}};
  std::vector<ClipSegment> segs;
  addClipPaths(segs, subject, 0, 1);
  addClipPaths(segs, clipSet, 1, 1);
  int rounds = 0;
  // Each round records the split points and reports whether there were any; splitSegments then
  // builds the list of pieces for the next round. The loop ends when no segment has a crossing
  // inside it.
  while (findIntersections(segs)) {
    segs = splitSegments(segs);
    ++rounds;
  }
  // A lower bound, so the test keeps proving that repeated rounds are needed without fixing their
  // exact number.
  EXPECT_GT(rounds, 4);
  PolygonSet all = subject;
  all.push_back(clipSet[0]);
  // The clip engine runs its own splitting from the original rings here; the loop above just shows
  // how deep this input goes.
  for (int op = 0; op < 4; ++op)
    for (FillRule fs : {frNonZero, frEvenOdd, frPositive}) {
      const std::string what = "op " + std::to_string(op) + " fill " + std::to_string(fs);
      const PolygonSet got = clip(subject, clipSet, static_cast<ClipOp>(op), fs, frNonZero);
      expectValid(got, 1, what);
      expectRegion(subject, clipSet, static_cast<ClipOp>(op), fs, frNonZero, got, 2, what);
      const double expected =
          clipperArea(subject, clipSet, static_cast<ClipOp>(op), fs, frNonZero, 1);
      EXPECT_NEAR(netArea(got), expected, roundingAllowance(all, 1)) << what;
    }
}

// The edge from (0, 0) to (1000, 3) passes just above (667, 2), where the
// edge from (667, -100) ends; only after it is cut at (334, 1) and (359, 1)
// does its last piece pass below (667, 2), so the two edges must be tested
// again although they did not meet.
TEST(ClipEngine, PiecesOfEdgesThatMissedCanMeet) {
  // At x = 667 the whole edge is at 667 * 3 / 1000 = 2.001, above the end point at y = 2. The
  // piece from (359, 1) to (1000, 3) is there at 1 + 308 * 2 / 641 = 1.961, below it, so it now
  // meets the vertical edge.
  const PolygonSet subject{{{0, 0}, {500, -400}, {1000, 3}}};
  const PolygonSet clipSet{{{334, 10}, {334, -100}, {667, -100}, {667, 2}, {500, -50}}};
  for (int op = 0; op < 4; ++op) {
    const std::string what = "op " + std::to_string(op);
    const PolygonSet got = clip(subject, clipSet, static_cast<ClipOp>(op), frNonZero, frNonZero);
    expectValid(got, 1, what);
    expectRegion(subject, clipSet, static_cast<ClipOp>(op), frNonZero, frNonZero, got, 2, what);
  }
}

// Many separate pieces, nested three deep: a frame round a grid of squares,
// each with a square inside it. The area round each piece comes from the
// pieces around it.
TEST(ClipEngine, NestedPiecesAgreeWithClipper) {
  // The frame is 5 wide: an outer square and a smaller one in the opposite direction that cuts the
  // hole.
  PolygonSet subject{rect(-10, -10, 110, 110), reversed(rect(-5, -5, 105, 105))};
  PolygonSet clipSet;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const double x = i * 20, y = j * 20;
      subject.push_back(rect(x, y, x + 15, y + 15));
      // Inner squares alternate in direction. One that runs like its parent has winding 2, which
      // non-zero and positive fill but even-odd leaves empty; a reversed one has winding 0 and is
      // a hole under all three rules.
      subject.push_back((i + j) % 2 ? rect(x + 4, y + 4, x + 11, y + 11)
                                    : reversed(rect(x + 4, y + 4, x + 11, y + 11)));
      // A strip 2 wide through the middle of each square, sticking out by 2 at both ends. It ends
      // at y + 17 and the next begins at y + 18, so strips stay separate pieces.
      clipSet.push_back({{x + 7, y - 2}, {x + 9, y - 2}, {x + 9, y + 17}, {x + 7, y + 17}});
    }
  for (int op = 0; op < 4; ++op)
    for (FillRule fs : {frNonZero, frEvenOdd, frPositive}) {
      const std::string what = "op " + std::to_string(op) + " fill " + std::to_string(fs);
      const auto o = static_cast<ClipOp>(op);
      const PolygonSet got = clip(subject, clipSet, o, fs, frNonZero);
      // All edges are axis-aligned with integer coordinates, so crossings need no rounding and the
      // areas should agree almost exactly.
      EXPECT_NEAR(netArea(got), clipperArea(subject, clipSet, o, fs, frNonZero, 1), 1e-9) << what;
      expectValid(got, 1, what);
      expectRegion(subject, clipSet, o, fs, frNonZero, got, 0.5, what);
    }
}

// Large coordinates: products far beyond float64's exact range.
TEST(ClipEngine, LargeCoordinatesAgreeWithClipper) {
  std::mt19937 rng(7);
  const double extent = static_cast<double>(kMaxClipCoordinate) * 0.999;
  for (int iter = 0; iter < 60; ++iter) {
    // The grid flag has to stay false here: grid rectangles can reach 1.5 * extent, which would
    // pass the coordinate limit.
    PolygonSet subject{randomRing(rng, extent, false), randomRing(rng, extent, false)};
    PolygonSet clipSet{randomRing(rng, extent, false)};
    const auto op = static_cast<ClipOp>(iter % 4);
    const std::string what = "large case " + std::to_string(iter);
    const PolygonSet got = clip(subject, clipSet, op, frNonZero, frEvenOdd);
    PolygonSet all = subject;
    all.push_back(clipSet[0]);
    const double expected = clipperArea(subject, clipSet, op, frNonZero, frEvenOdd, 1);
    // Areas here can approach 2^80, where neighbouring doubles are about 1e8 apart, so a relative
    // term is added to the allowance for rounded crossings.
    EXPECT_NEAR(netArea(got), expected, roundingAllowance(all, 1) + 1e-12 * std::fabs(expected))
        << what;
    expectValid(got, 1, what);
    if (HasFatalFailure()) return;
  }
}

// Hundreds of segments spread over the whole coordinate range, many starting
// at the same x: the sweep orders them by every byte of their x.
TEST(ClipEngine, ManySegmentsOverTheWholeRangeAgreeWithClipper) {
  std::mt19937 rng(11);
  // The factor 0.9 leaves room for the rings, whose points lie up to 1.5 percent of extent beyond
  // the place they are moved to.
  const double extent = static_cast<double>(kMaxClipCoordinate) * 0.9;
  std::uniform_real_distribution<double> place(-extent, extent);
  for (int iter = 0; iter < 4; ++iter) {
    PolygonSet subject, clipSet;
    // When k is a multiple of 4 the place is (-extent, 0) or (0, 0), since k % 8 is then 0 or 4;
    // these 23 rings pile up on two spots. A third of all rings, those with k a multiple of 3, go
    // to the clip set.
    for (int k = 0; k < 90; ++k) {
      // Small rings all over, some on a few shared places so that they overlap.
      const Vec2 at = k % 4 ? Vec2{place(rng), place(rng)} : Vec2{extent * (k % 8 - 4) / 4, 0};
      // Even k asks for grid rings, and the rings on the shared spots all have even k, so their
      // corners fall on common x values.
      Polyline r = randomRing(rng, extent * 0.01, k % 2 == 0);
      for (Vec2& v : r) v = {v.x + at.x, v.y + at.y};
      (k % 3 ? subject : clipSet).push_back(r);
    }
    // Four rounds, one for each operation.
    const auto op = static_cast<ClipOp>(iter % 4);
    const std::string what = "many case " + std::to_string(iter);
    const PolygonSet got = clip(subject, clipSet, op, frNonZero, frEvenOdd);
    PolygonSet all = subject;
    all.insert(all.end(), clipSet.begin(), clipSet.end());
    const double expected = clipperArea(subject, clipSet, op, frNonZero, frEvenOdd, 1);
    EXPECT_NEAR(netArea(got), expected, roundingAllowance(all, 1) + 1e-12 * std::fabs(expected))
        << what;
    expectValid(got, 1, what);
    if (HasFatalFailure()) return;
  }
}
}  // namespace
}  // namespace torlen
