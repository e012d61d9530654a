/*
 * Works the chain helpers through small shapes whose lengths, corners and ends can be done by
 * hand. A chain holds one start point and a list of segments that store their end, so a segment's
 * start is the end of the one before, and a test that walks a chain carries that point along.
 * Moves become chains at rapids, chains are measured, split, rotated and reversed, and travelTo
 * adds the rapids between burns. Arcs need the most care, since one that ends where it starts
 * reads as a whole turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

Move mv(MoveKind kind, double x, double y, double cx = 0, double cy = 0) {
  Move m;
  m.kind = kind;
  m.x = x;
  m.y = y;
  m.z = 3;
  m.cx = cx;
  m.cy = cy;
  return m;
}

using test::polyChain;

LaserChain circleChain(double r) { return test::circleChain({0, 0}, r); }

void expectNear(Vec2 a, Vec2 b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

TEST(LaserChains, MovesBecomeChainsAtEachRapid) {
  // The first feed has no rapid before it and starts no chain. The repeated (5, 0) and the plunge
  // there add no segment, and the rapid to (7, 7) is overtaken by the next one, so eight moves
  // leave two chains of one segment.
  std::vector<Move> moves = {mv(mkFeed, 9, 9),  mv(mkRapid, 0, 0),       mv(mkFeed, 5, 0),
                             mv(mkFeed, 5, 0),  mv(mkPlunge, 5, 0),      mv(mkRapid, 7, 7),
                             mv(mkRapid, 1, 1), mv(mkArcCCW, 3, 1, 2, 1)};
  std::vector<LaserChain> chains = movesToChains(moves);
  ASSERT_EQ(chains.size(), 2u);
  expectNear(chains[0].start, {0, 0});
  ASSERT_EQ(chains[0].segs.size(), 1u);
  expectNear(chains[0].segs[0].end, {5, 0});
  expectNear(chains[1].start, {1, 1});
  ASSERT_EQ(chains[1].segs.size(), 1u);
  EXPECT_EQ(chains[1].segs[0].kind, mkArcCCW);
  expectNear(chains[1].segs[0].centre, {2, 1});
}

TEST(LaserChains, ClosedLengthPolygonAndNearest) {
  LaserChain square = polyChain({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  EXPECT_TRUE(chainIsClosed(square));
  // One arc ending at its own start does not count as closed, though its length is a whole turn, 2
  // pi at radius 1.
  EXPECT_FALSE(chainIsClosed(LaserChain{{1, 0}, {{mkArcCCW, {1, 0}, {0, 0}}}}));
  EXPECT_DOUBLE_EQ(chainLength(square), 40);
  LaserChain full{{1, 0}, {{mkArcCCW, {1, 0}, {0, 0}}}};
  EXPECT_NEAR(chainLength(full), 2 * std::numbers::pi, 1e-12);
  std::vector<Vec2> poly = chainPolygon(full);
  ASSERT_EQ(poly.size(), 9u);
  expectNear(poly[2], {0, 1});
  // The start of the second segment, and points beside the chain.
  struct Case {
    // Distances run from the chain's start: (12, 7) is 2 beside the second edge, so 10 + 7 = 17
    // along. The corner nearest (-1, -1) is both start and end, and 0 is expected, not 40.
    Vec2 p;
    double along, dist;
  } cases[] = {{{10, 0}, 10, 0}, {{5, -2}, 5, 2}, {{12, 7}, 17, 2}, {{-1, -1}, 0, std::sqrt(2)}};
  for (const Case& c : cases) {
    auto [along, dist] = nearestOnChain(square, c.p);
    EXPECT_NEAR(along, c.along, 1e-12) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(dist, c.dist, 1e-12);
  }
  auto [along, dist] = nearestOnChain(circleChain(2), {0, 5});
  EXPECT_NEAR(along, std::numbers::pi, 1e-9);  // a quarter of the way round, on a chord end
  EXPECT_NEAR(dist, 3, 1e-9);
}

TEST(LaserChains, SplittingKeepsTheCurveAndNoArcPieceVanishes) {
  LaserChain line = polyChain({{0, 0}, {10, 0}});
  // A cut at 0 or at the full length adds nothing, but the repeated 2.5 leaves a straight piece of
  // no length, hence three pieces.
  std::vector<double> at = {0, 2.5, 2.5, 10};
  LaserChain split = splitChainAt(line, at);
  ASSERT_EQ(split.segs.size(), 3u);
  EXPECT_DOUBLE_EQ(split.segs[0].end.x, 2.5);
  EXPECT_DOUBLE_EQ(split.segs[1].end.x, 2.5);
  EXPECT_DOUBLE_EQ(split.segs[2].end.x, 10);

  // Two touching tabs cut a quarter arc twice at one distance: one piece end, not an arc that
  // ends where it starts, which an arc move reads as a whole extra turn.
  LaserChain circle = circleChain(5);
  double q = 5 * std::numbers::pi / 2;
  for (std::vector<double> d : {std::vector<double>{1, 1, 2}, std::vector<double>{1, 1 + 1e-12, 2},
                                std::vector<double>{q - 1e-12, q + 3, q + 3}}) {
    LaserChain s = splitChainAt(circle, d);
    EXPECT_NEAR(chainLength(s), chainLength(circle), 1e-9);
    Vec3 from{s.start.x, s.start.y, 0};
    for (const LaserSeg& seg : s.segs) {
      Move m;
      m.kind = seg.kind;
      m.x = seg.end.x, m.y = seg.end.y, m.cx = seg.centre.x, m.cy = seg.centre.y;
      EXPECT_LT(arcSweep(from, m), std::numbers::pi);
      EXPECT_NEAR(length(seg.end - seg.centre), 5, 1e-12);
      from = {seg.end.x, seg.end.y, 0};
    }
  }
  std::vector<double> mids = segMidDistances(split);
  EXPECT_DOUBLE_EQ(mids[0], 1.25);
  EXPECT_DOUBLE_EQ(mids[1], 2.5);
  EXPECT_DOUBLE_EQ(mids[2], 6.25);
}

TEST(LaserChains, CornersRotationAndReversal) {
  LaserChain rect = polyChain({{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}});
  EXPECT_EQ(chainCorners(rect), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(chainCorners(circleChain(3)).empty());
  // A square whose corner at (10, 10) is rounded by a tangent quarter arc.
  LaserChain rounded{{0, 0}, {}};
  rounded.segs = {{mkFeed, {10, 0}, {}},
                  {mkFeed, {10, 8}, {}},
                  {mkArcCCW, {8, 10}, {8, 8}},
                  {mkFeed, {0, 10}, {}},
                  {mkFeed, {0, 0}, {}}};
  // A corner is the index of the segment leaving it. The arc meets its neighbours along their own
  // direction, so segments 2 and 3 do not count.
  EXPECT_EQ(chainCorners(rounded), (std::vector<int>{0, 1, 4}));

  LaserChain r = rotateChain(rect, 2);
  expectNear(r.start, {20, 10});
  expectNear(chainEnd(r), {20, 10});
  expectNear(r.segs[2].end, {20, 0});
  EXPECT_EQ(rotateChain(rect, 4).start.x, 0);
  EXPECT_EQ(rotateChain(rect, -1).start.x, 0);

  // Reversing swaps the order of the segments, turns clockwise into anticlockwise and makes each
  // former start an end, while the off flag stays with its segment.
  LaserChain cw{{0, 5}, {{mkArcCW, {5, 0}, {0, 0}, 40}, {mkFeed, {9, 0}, {}, 40, true}}};
  LaserChain back = reverseChain(cw);
  expectNear(back.start, {9, 0});
  ASSERT_EQ(back.segs.size(), 2u);
  EXPECT_EQ(back.segs[0].kind, mkFeed);
  EXPECT_TRUE(back.segs[0].off);
  expectNear(back.segs[0].end, {5, 0});
  EXPECT_EQ(back.segs[1].kind, mkArcCCW);
  expectNear(back.segs[1].end, {0, 5});
  expectNear(pointOnSeg({5, 0}, back.segs[1], 0.5), {5 / std::sqrt(2), 5 / std::sqrt(2)}, 1e-12);
  expectNear(segTangent({5, 0}, back.segs[1], false), {0, 1});
  expectNear(segTangent({0, 5}, cw.segs[0], false), {1, 0});
}

TEST(LaserChains, TravelOnlyWhenNotThereYet) {
  ToolpathPtr tp = newToolpath("t", "Laser Cut", nullptr);
  travelTo(*tp, {1, 2}, 4);
  ASSERT_EQ(tp->moves.size(), 1u);
  addFeed(*tp, 5, 5, 4, 0);
  travelTo(*tp, {5, 5 + 1e-10}, 4);
  EXPECT_EQ(tp->moves.size(), 2u);
  // The point is the same but the height is not, and that alone asks for a rapid; the 1e-10 gap
  // above did not.
  travelTo(*tp, {5, 5}, 4.5);
  ASSERT_EQ(tp->moves.size(), 3u);
  EXPECT_EQ(tp->moves.back().kind, mkRapid);
  EXPECT_EQ(tp->moves.back().z, 4.5);
}

}  // namespace
}  // namespace torlen
