// Oracle: shapely (ops.linemerge for chains and lengths, Polygon.area for
// rejoined outlines); true curves by quadrature and Newton's method.
#include "geometry/edit/join_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "edit_fixtures.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Builds small chains of lines, arcs and Beziers, runs the joining, splitting, cutting and
// nearest-parameter functions on them, and compares the results with an independent answer.
// Joining is held against a slow reference written here, against shapely, and against outlines
// that were taken apart and must come back together. Splitting, cutting and deleting are held to
// one rule, that the pieces together still draw the original and have its length. The
// nearest-parameter functions must do at least as well as the best of 20001 evenly spaced samples.
// Random inputs come from generators with fixed seeds.
Path line(Vec2 a, Vec2 b) { return pathFromPoints(std::vector<Vec2>{a, b}, false); }

// The passes exactly as described: every pass runs over all free paths in
// order against the grown chain.
std::vector<Path> plainJoin(const std::vector<Path>& paths, double x) {
  // Taken marks paths that are already part of a chain, so a path ends up in one output chain.
  // There is no branch for closed or empty input, so callers must pass open paths with at least
  // one vertex.
  std::vector<bool> taken(paths.size(), false);
  // A vertex carries the data of the segment that leaves it. At a joint the last vertex of a
  // therefore keeps its own position but takes kind, bulge and control points from the first
  // vertex of b, whose position is dropped. Joining (0,0)-(10,0) with (10.03,0.02)-(20,0) gives
  // (0,0), (10,0), (20,0).
  auto append = [](Path& a, const Path& b) {
    // A single point has no segment to add, so a stays as it is, but the caller still marks that
    // path as taken and it vanishes into the chain.
    if (b.verts.size() < 2) return;
    a.verts.back().kind = b.verts[0].kind;
    a.verts.back().bulge = b.verts[0].bulge;
    a.verts.back().c1 = b.verts[0].c1;
    a.verts.back().c2 = b.verts[0].c2;
    a.verts.insert(a.verts.end(), b.verts.begin() + 1, b.verts.end());
  };
  std::vector<Path> out;
  for (std::size_t b = 0; b < paths.size(); ++b) {
    if (taken[b]) continue;
    taken[b] = true;
    Path cur = paths[b];
    // Passes repeat until one joins nothing. The chain's ends move during a pass, so a path that
    // was skipped early can fit an end that appeared later and needs another pass to be picked up.
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t c = 0; c < paths.size(); ++c) {
        if (taken[c]) continue;
        const Path& p = paths[c];
        Vec2 s = firstPoint(p), e = endPoint(p);
        // The order of these four tests decides the result when a path fits in more than one way:
        // the chain's end is tried before its start, and at the end the unreversed direction goes
        // first. A different order would give other vertex sequences and fail the exact
        // comparison.
        if (equalWithin(endPoint(cur), s, x)) {
          append(cur, p);
        } else if (equalWithin(endPoint(cur), e, x)) {
          append(cur, reversePath(p));
        } else if (equalWithin(firstPoint(cur), e, x)) {
          // Putting a path in front is done by appending the chain to a copy of it, so here the
          // joint keeps the position of the new path's last vertex.
          Path g = p;
          append(g, cur);
          cur = g;
        } else if (equalWithin(firstPoint(cur), s, x)) {
          // Start meets start: the whole chain is turned round and the new path is appended, so
          // the chain runs in the opposite direction from here on.
          Path g = reversePath(cur);
          append(g, p);
          cur = g;
        } else {
          continue;
        }
        taken[c] = true;
        joined = true;
      }
    }
    // With two vertices a closed chain would be a segment running out and back, so at least three
    // are needed before ends that meet close it.
    if (cur.verts.size() >= 3 && equalWithin(firstPoint(cur), endPoint(cur), x)) closePath(cur);
    out.push_back(cur);
  }
  return out;
}

void expectSamePaths(const std::vector<Path>& got, const std::vector<Path>& want) {
  // A failed ASSERT leaves this helper but not the calling test, so later rounds still run and
  // report. The size checks come first because the loops index both sides with the same counters.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].closed, want[i].closed) << i;
    ASSERT_EQ(got[i].verts.size(), want[i].verts.size()) << i;
    for (std::size_t k = 0; k < got[i].verts.size(); ++k) {
      const Vertex &a = got[i].verts[k], &b = want[i].verts[k];
      // Coordinates are compared exactly, without a tolerance. Both sides copy or reverse the same
      // input vertices, so a difference means another joining order or another choice of joint
      // vertex.
      ASSERT_TRUE(a.p == b.p && a.kind == b.kind && a.bulge == b.bulge && a.c1 == b.c1 &&
                  a.c2 == b.c2)
          << "path " << i << " vertex " << k;
    }
  }
}

// Every segment of a closed outline as an open two-vertex path.
std::vector<Path> segmentsOf(const Path& outline) {
  std::vector<Path> out;
  for (int i = 0; i < segmentCount(outline); ++i) {
    Path s;
    // The copied start vertex brings the segment's kind, bulge and control points with it, so the
    // end vertex needs a position and nothing else. For the last segment that position is the
    // outline's first vertex.
    Vertex end;
    end.p = nextVertexPoint(outline, i);
    s.verts = {outline.verts[i], end};
    out.push_back(s);
  }
  return out;
}

std::vector<Path> soupOutlines() {
  std::vector<Path> outlines;
  outlines.push_back(pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  // Eight arcs of 45 degrees around (30,0) with radius 10. A bulge is the tangent of a quarter of
  // the sweep, hence tan(pi/16). The circle covers x from 20 to 40 and stays clear of the square,
  // which ends at x = 10.
  Path circle = newPath(true);
  addVertex(circle, {40, 0});
  for (int k = 1; k < 8; ++k) {
    double a = k * std::numbers::pi / 4;
    arcTo(circle, {30 + 10 * std::cos(a), 10 * std::sin(a)}, std::tan(std::numbers::pi / 16));
  }
  // The last arc ends on the literal start point. Computing it as 10 sin(2 pi) would leave about
  // -2.4e-15 instead of 0, and the ends would not coincide exactly.
  arcTo(circle, {40, 0}, std::tan(std::numbers::pi / 16));
  closePath(circle);
  outlines.push_back(circle);
  double shift = 60;
  for (char32_t ch : U"g&8") {
    for (Path p : test::glyphOutlines(ch, 40)) {
      for (Vertex& v : p.verts) {
        // Control points are absolute positions and must move together with their vertex, or the
        // curves would be distorted. The three characters are shifted by 60, 110 and 160.
        v.p.x += shift;
        v.c1.x += shift;
        v.c2.x += shift;
      }
      outlines.push_back(p);
    }
    shift += 50;
  }
  return outlines;
}

TEST(JoinPaths, PartCases) {
  // A small gap closes at the end of the first path.
  auto two = joinPaths({line({0, 0}, {10, 0}), line({10.03, 0.02}, {20, 0})}, 0.05);
  ASSERT_EQ(two.size(), 1u);
  ASSERT_EQ(two[0].verts.size(), 3u);
  // The joint keeps the first path's point and drops (10.03,0.02).
  EXPECT_TRUE(two[0].verts[1].p == (Vec2{10, 0}));
  EXPECT_FALSE(two[0].closed);

  // A square's sides in any order and direction; a last gap of 0.01 keeps the
  // fifth vertex and becomes a closing segment 0.01 long.
  std::vector<Path> sides = {line({10, 10}, {10, 0}), line({0, 10}, {10, 10}),
                             line({0, 0}, {10, 0}), line({0, 0}, {0, 10})};
  // By the pass rules the chain starts as (10,10)-(10,0), gets (0,10) in front, then the bottom
  // side reversed and the left side as it stands. That makes five vertices with (0,10) at both
  // ends, and closing drops the repeated one.
  auto square = joinPaths(sides, 0.05);
  ASSERT_EQ(square.size(), 1u);
  EXPECT_TRUE(square[0].closed);
  EXPECT_EQ(square[0].verts.size(), 4u);
  sides[2] = line({0.01, 0}, {10, 0});
  // The altered side goes first so that its moved start becomes the start of the chain. The gap
  // then falls on the closing seam; at an inner joint one of the two points would simply be
  // dropped.
  auto gapped = joinPaths({sides[2], sides[0], sides[1], sides[3]}, 0.05);
  ASSERT_EQ(gapped.size(), 1u);
  EXPECT_TRUE(gapped[0].closed);
  ASSERT_EQ(gapped[0].verts.size(), 5u);
  EXPECT_NEAR(length(gapped[0].verts[4].p - gapped[0].verts[0].p), 0.01, 1e-12);

  // End meets end: the second is reversed, an arc keeping its shape.
  Path arc = newPath(false);
  // The arc runs from (20,0) to (10,0) with bulge 1, a half circle. Travelled backwards it bends
  // to the other side of its direction, so the joint at (10,0) must carry -1.
  addVertex(arc, {20, 0});
  arcTo(arc, {10, 0}, 1);
  auto reversed = joinPaths({line({0, 0}, {10, 0}), arc}, 0.05);
  ASSERT_EQ(reversed.size(), 1u);
  ASSERT_EQ(reversed[0].verts.size(), 3u);
  EXPECT_EQ(reversed[0].verts[1].bulge, -1);
  EXPECT_NEAR(test::hausdorff(reversed, {line({0, 0}, {10, 0}), arc}), 0, 1e-12);

  // Two vertices whose ends meet stay open; the box test is per axis.
  EXPECT_FALSE(joinPaths({line({0, 0}, {0.01, 0.01})}, 0.05)[0].closed);
  // A gap of 0.04 on both axes is about 0.057 long, more than 0.05, and still joins because each
  // axis is compared by itself. In the next case 0.06 on one axis is too much.
  EXPECT_EQ(joinPaths({line({0, 0}, {5, 0}), line({5.04, 0.04}, {9, 0})}, 0.05).size(), 1u);
  EXPECT_EQ(joinPaths({line({0, 0}, {5, 0}), line({5.06, 0}, {9, 0})}, 0.05).size(), 2u);

  // Empty paths are left out, closed ones pass unchanged.
  Path closed = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {0, 10}}, true);
  // The line starts exactly on the triangle's corner (10,0), so it would be joined if closed paths
  // took part in the matching.
  auto mixed = joinPaths({Path{}, closed, line({10, 0}, {20, 0})}, 0.05);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_TRUE(mixed[0].closed);
  EXPECT_EQ(mixed[1].verts.size(), 2u);
}

// Compares joinPaths with the reference on crowded inputs, where several paths compete for the
// same end and the outcome depends on the order in which they are tried.
TEST(JoinPaths, IndexedPassesMatchThePlainPasses) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(0, 4);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::bernoulli_distribution coin(0.3);
  for (int round = 0; round < 300; ++round) {
    // From 2 to 13 paths per round. About three in ten are single points, which exercise the case
    // where a path is absorbed without adding a segment; the others have 2 to 4 vertices.
    std::vector<Path> paths(2 + round % 12);
    for (Path& p : paths) {
      int count = coin(rng) ? 1 : 2 + cell(rng) % 3;
      for (int k = 0; k < count; ++k) {
        // Points sit on a 5 by 5 grid, moved by up to 0.2 per axis. Two points of one cell differ
        // by at most 0.4 and points of different cells by at least 0.6 on some axis, so a
        // tolerance of 0.5 joins exactly within cells and rounding near the limit plays no part.
        addVertex(p, {cell(rng) + jitter(rng), cell(rng) + jitter(rng)});
        if (coin(rng)) p.verts.back().kind = skArc, p.verts.back().bulge = jitter(rng);
      }
    }
    // In every third round the tolerance is zero. Jittered points then practically never meet, so
    // this covers the case where paths must stay apart.
    double x = round % 3 == 0 ? 0.0 : 0.5;
    expectSamePaths(joinPaths(paths, x), plainJoin(paths, x));
  }
}

// Takes outlines apart into single segments, shuffles and partly reverses them, and expects one
// closed path back for each outline, first with exact ends and then with small gaps.
TEST(JoinPaths, OutlineSoupsJoinBackIntoTheirOutlines) {
  const std::vector<Path> outlines = soupOutlines();
  std::vector<Polyline> rings;
  for (const Path& o : outlines) rings.push_back(flattenPath(o, 1e-3));
  std::mt19937 rng(11);
  for (double gap : {0.0, 0.02}) {
    std::vector<Path> soup;
    for (const Path& o : outlines) {
      for (Path s : segmentsOf(o)) soup.push_back(s);
    }
    std::shuffle(soup.begin(), soup.end(), rng);
    std::uniform_real_distribution<double> shake(-gap, gap);
    std::bernoulli_distribution coin(0.5);
    for (Path& s : soup) {
      if (coin(rng)) s = reversePath(s);
      // Each piece has one end moved, by up to 0.02 per axis. Where two moved ends meet they
      // differ by at most 0.04, below the join tolerance of 0.05. The move follows the reversal,
      // so it can hit either end of the original segment.
      s.verts[0].p = s.verts[0].p + Vec2{shake(rng), shake(rng)};
    }
    auto joined = joinPaths(soup, 0.05);
    ASSERT_EQ(joined.size(), outlines.size()) << "gap " << gap;
    // Chains start at the first piece of each outline in the soup; match
    // them by a vertex of the outline.
    for (const Path& o : outlines) {
      // A moved vertex lies at most about 0.028 from its place, so a radius of 0.1 finds it in the
      // joined path.
      auto match = std::find_if(joined.begin(), joined.end(), [&](const Path& j) {
        return std::any_of(j.verts.begin(), j.verts.end(),
                           [&](const Vertex& v) { return length(v.p - o.verts[0].p) < 0.1; });
      });
      ASSERT_NE(match, joined.end());
      EXPECT_TRUE(match->closed);
      if (gap == 0) {
        EXPECT_EQ(match->verts.size(), o.verts.size());
      } else {
        // If the ends at the closing seam differ, both points are kept and joined by a tiny
        // segment, which gives one vertex more. If they happen to coincide the count is unchanged.
        EXPECT_GE(match->verts.size(), o.verts.size());
        EXPECT_LE(match->verts.size(), o.verts.size() + 1);
      }
    }
    // Moved ends change the areas by far more than the tolerance below, so areas are compared in
    // the exact case alone.
    if (gap != 0) continue;
    std::vector<Polyline> got;
    for (const Path& j : joined) got.push_back(flattenPath(j, 1e-3));
    auto want = test::shapelyAreas(rings), have = test::shapelyAreas(got);
    ASSERT_EQ(want.size(), have.size());
    // Joined paths come out in the order of the shuffled soup, so the areas are paired by size
    // instead of by index.
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(have[i], want[i], 1e-9 * want[i]);
  }
}

// Checks on straight segments that joinPaths finds the same chains as linemerge, comparing the
// number of chains, whether each is closed, and its length.
TEST(JoinPaths, ChainsMatchLinemerge) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> step(-1, 1);
  std::vector<Path> pieces;
  std::vector<test::HausdorffSide> lines;
  for (int chain = 0; chain < 12; ++chain) {
    // Chains far apart, each a random walk, every third one a loop.
    Vec2 at{chain * 100.0, 0};
    Polyline pts{at};
    for (int k = 0; k < 5 + chain; ++k) {
      // A step moves x forward by 0 to 2, and the longest walk has 16 steps. A walk therefore
      // spans at most 32 units, while the starts are 100 apart, so different chains cannot touch.
      at = at + Vec2{1 + step(rng), 3 * step(rng)};
      pts.push_back(at);
    }
    if (chain % 3 == 0) pts.push_back(pts[0]);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
      // Both lists get the same randomly turned segments, but the pieces alone are shuffled
      // afterwards, so joinPaths cannot profit from neighbours being adjacent in its input.
      bool flip = step(rng) > 0;
      Vec2 a = flip ? pts[k + 1] : pts[k], b = flip ? pts[k] : pts[k + 1];
      pieces.push_back(line(a, b));
      lines.push_back({{a, b}, false});
    }
  }
  std::shuffle(pieces.begin(), pieces.end(), rng);
  auto merged = test::runShapely(R"(
from shapely.geometry import MultiLineString
from shapely.ops import linemerge
m = linemerge(MultiLineString([pts for closed, pts in read_polylines(sys.argv[1])]))
for g in getattr(m, 'geoms', [m]):
    print(1 if g.is_closed else 0, repr(g.length))
)",
                                 lines);
  std::vector<std::pair<double, double>> want, got;
  // The script prints two numbers per chain, a closed flag and a length, and they arrive as one
  // flat list. They are read back in steps of two.
  for (std::size_t i = 0; i + 1 < merged.size(); i += 2) want.push_back({merged[i], merged[i + 1]});
  // Neighbouring pieces share bitwise equal points, so a tolerance near zero is enough to join
  // them.
  for (const Path& p : joinPaths(pieces, 1e-9))
    got.push_back({p.closed ? 1.0 : 0.0, pathLength(p)});
  ASSERT_EQ(got.size(), want.size());
  // Chain order differs between the two sides. Sorting the pairs puts open chains before loops and
  // orders each group by length, so matching chains line up.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first);
    EXPECT_NEAR(got[i].second, want[i].second, 1e-9 * want[i].second);
  }
}

// Each edit keeps the shape: the pieces lie on the original and it on them,
// and their lengths add up.
void expectSameShape(const std::vector<Path>& pieces, const Path& original) {
  EXPECT_LT(test::hausdorff(pieces, {original}), 1e-9);
  // The distance check cannot see a stretch that is covered twice, since doubled pieces still lie
  // on the original. The sum of lengths catches that.
  double sum = 0;
  for (const Path& p : pieces) sum += test::trueLength(p);
  EXPECT_NEAR(sum, test::trueLength(original), 1e-9);
}

// Splits each segment of a path of mixed kinds at three parameters. The returned index must be
// that of the inserted vertex, which must lie at the segment's own parameter t, not at a share of
// its length.
TEST(SplitSegmentAt, KeepsTheShapeOfEveryKind) {
  for (bool closed : {false, true}) {
    const Path original = test::mixedPath(closed);
    for (int i = 0; i < segmentCount(original); ++i) {
      for (double t : {0.25, 0.5, 0.9}) {
        Path split = original;
        EXPECT_EQ(splitSegmentAt(split, i, t), i + 1);
        ASSERT_EQ(split.verts.size(), original.verts.size() + 1);
        EXPECT_LT(length(split.verts[i + 1].p - segmentPoint(original, i, t)), 1e-12);
        expectSameShape({split}, original);
      }
    }
  }
  // A half circle halves into two quarter arcs; the ends insert nothing.
  Path half = newPath(false);
  addVertex(half, {0, 0});
  arcTo(half, {10, 0}, 1);
  Path h = half;
  // The bulge is the tangent of a quarter of the sweep: 1 for 180 degrees, and tan(22.5 degrees),
  // about 0.4142, for each 90 degree half.
  splitSegmentAt(h, 0, 0.5);
  EXPECT_NEAR(h.verts[0].bulge, std::tan(std::numbers::pi / 8), 1e-15);
  EXPECT_NEAR(h.verts[1].bulge, std::tan(std::numbers::pi / 8), 1e-15);
  h = half;
  // So close to an end no vertex is inserted and the index of the existing end vertex is returned.
  // NaN is treated like the start of the segment.
  EXPECT_EQ(splitSegmentAt(h, 0, 1e-7), 0);
  EXPECT_EQ(splitSegmentAt(h, 0, std::nan("")), 0);
  EXPECT_EQ(h.verts.size(), 2u);
  Path loop = test::mixedPath(true);
  // Segment 4 is the closing segment of a five-vertex path. The parameter is 5e-7 short of its
  // end, so the answer is the end vertex, which wraps round to index 0.
  EXPECT_EQ(splitSegmentAt(loop, 4, 0.9999995), 0);
}

// Cuts at each vertex, moves the start to each vertex and deletes each segment in turn, and checks
// by shape and length that nothing is lost or covered twice.
TEST(CutAndDelete, PiecesCoverTheOriginal) {
  for (bool closed : {false, true}) {
    const Path original = test::mixedPath(closed);
    const int n = static_cast<int>(original.verts.size());
    for (int k = 0; k < n; ++k) {
      expectSameShape(cutAtVertex(original, k), original);
      expectSameShape({setStartVertex(original, k)}, original);
    }
    for (int i = 0; i < segmentCount(original); ++i) {
      auto rest = deleteSegment(original, i);
      // The modulo lets the closing segment run from the last vertex back to vertex 0. Adding the
      // deleted segment to the rest must restore the full shape.
      Path gone = subPath(original, i, (i + 1) % n);
      rest.push_back(gone);
      expectSameShape(rest, original);
    }
  }
  Path square = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  auto opened = cutAtVertex(square, 2);
  ASSERT_EQ(opened.size(), 1u);
  // An opened closed path needs the cut corner at both ends, so four corners become five vertices.
  EXPECT_EQ(opened[0].verts.size(), 5u);
  EXPECT_TRUE(opened[0].verts.front().p == (Vec2{10, 10}) &&
              opened[0].verts.back().p == (Vec2{10, 10}));
  EXPECT_FALSE(opened[0].closed);
  Path open4 = pathFromPoints(std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
  auto parts = deleteSegment(open4, 1);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].verts.size(), 2u);
  EXPECT_EQ(parts[1].verts.size(), 2u);
  // Deleting an end segment leaves a lone vertex on one side. That is not returned as a path, so
  // one piece remains, and deleting a line's single segment leaves none.
  EXPECT_EQ(deleteSegment(open4, 0).size(), 1u);
  EXPECT_TRUE(deleteSegment(line({0, 0}, {1, 0}), 0).empty());
  EXPECT_EQ(cutAtVertex(open4, 0)[0].verts.size(), 4u);
  // An open path has a fixed start, so asking for another one changes nothing.
  EXPECT_EQ(setStartVertex(open4, 2).verts[0].p.x, 0);
  EXPECT_EQ(setStartVertex(square, 0).verts[0].p.x, 0);
  EXPECT_EQ(subPath(open4, 2, 1).verts.size(), 2u);
  // On a closed path equal indices mean one full round, which repeats the start vertex at the end:
  // 1, 2, 3, 0, 1.
  EXPECT_EQ(subPath(square, 1, 1).verts.size(), 5u);
}

TEST(JoinCut, IndicesOutsideThePathRaise) {
  // This path has five vertices and four open segments. Segment indices run from 0 to 3 and vertex
  // indices from 0 to 4, so 4 and 5 are the first values out of range.
  Path p = test::mixedPath(false);
  EXPECT_THROW(splitSegmentAt(p, 4, 0.5), IndexError);
  EXPECT_THROW(splitSegmentAt(p, -1, 0.5), IndexError);
  EXPECT_THROW(subPath(p, 0, 5), IndexError);
  EXPECT_THROW(subPath(p, -1, 2), IndexError);
  EXPECT_THROW(subPath(Path{}, 0, 0), IndexError);
  EXPECT_THROW(segmentParamNear(p, 4, {0, 0}, 0), IndexError);
  // The failed splits must not have inserted a vertex before throwing.
  EXPECT_EQ(p.verts.size(), 5u);
}

TEST(SegmentParamNear, MatchesDenseSampling) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-4, 14);
  const Path path = test::mixedPath(true);
  for (int i = 0; i < segmentCount(path); ++i) {
    for (int trial = 0; trial < 40; ++trial) {
      Vec2 q{coord(rng), coord(rng)};
      // The nearest of 20001 samples serves both as the hint and as the bound: the refined
      // parameter may not be farther from q than that sample, apart from rounding.
      double best = 1e300, bestT = 0;
      for (int k = 0; k <= 20000; ++k) {
        double d = length(segmentPoint(path, i, k / 20000.0) - q);
        if (d < best) best = d, bestT = k / 20000.0;
      }
      double t = segmentParamNear(path, i, q, bestT);
      EXPECT_LE(length(segmentPoint(path, i, t) - q), best + 1e-9) << i;
    }
  }
  // A three-quarter arc from angle 0.99 pi: just past the start atan2 gives
  // about -0.99 pi, and the turn nearest the hint is taken.
  const double start = 0.99 * std::numbers::pi, sweep = 1.5 * std::numbers::pi;
  Path arc = newPath(false);
  addVertex(arc, {std::cos(start), std::sin(start)});
  arcTo(arc, {std::cos(start + sweep), std::sin(start + sweep)}, std::tan(sweep / 4));
  // This angle is 1.02 pi, which atan2 reports as -0.98 pi. Without adding a full turn, the
  // parameter would come out negative, although the point lies on the arc at 0.02.
  double a = start + 0.02 * sweep;
  double t = segmentParamNear(arc, 0, {std::cos(a), std::sin(a)}, 0.02);
  EXPECT_NEAR(t, 0.02, 1e-9);
  double justPast = -0.99 * std::numbers::pi;
  // One full turn is 2 pi / 1.5 pi = 4/3 in parameter units. Here (-0.99 - 0.99) / 1.5 = -1.32,
  // and adding 4/3 gives about 0.0133, the value next to the hint.
  EXPECT_NEAR(segmentParamNear(arc, 0, {std::cos(justPast), std::sin(justPast)}, 0.02),
              (justPast - start) / sweep + 4.0 / 3, 1e-9);
  // An infinite hint has no nearest turn. The call must still return and give a number, since NaN
  // would fail this comparison.
  EXPECT_GE(segmentParamNear(arc, 0, {0, 0.5}, std::numeric_limits<double>::infinity()), 0);
}

// Runs the refinement on a bare S-shaped curve, starting from the best sample. It must not end up
// farther away than it started and must stay within 0 to 1.
TEST(BezierParamNear, NewtonFromADenseStart) {
  const Vec2 p0{0, 0}, c1{3, 8}, c2{9, -6}, p3{12, 2};
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coord(-2, 14);
  for (int trial = 0; trial < 100; ++trial) {
    Vec2 q{coord(rng), coord(rng)};
    double best = 1e300, bestT = 0;
    for (int k = 0; k <= 20000; ++k) {
      double d = length(bezierPoint(p0, c1, c2, p3, k / 20000.0) - q);
      if (d < best) best = d, bestT = k / 20000.0;
    }
    double t = bezierParamNear(p0, c1, c2, p3, q, bestT);
    EXPECT_LE(length(bezierPoint(p0, c1, c2, p3, t) - q), best + 1e-9);
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 1);
    // At a minimum inside the curve the refinement may move by at most 1e-3, twenty sample steps,
    // so it cannot jump to another minimum. If the best sample is an end of the curve this check
    // is left out.
    if (bestT > 0 && bestT < 1) {
      EXPECT_NEAR(t, bestT, 1e-3);
    }
  }
}

}  // namespace
}  // namespace torlen
