#include "geometry/polygon/polyline_offset.h"
#include "geometry/polygon/polyline_offset_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/polygon/polyline.h"
#include "geometry/polygon/polyline_cleanup.h"

namespace torlen {
namespace {

double distToSource(const Polyline& src, Vec2 p) {
  double best = INFINITY;
  for (std::size_t i = 1; i < src.size(); ++i)
    best = std::min(best, distToSegment(src[i - 1], src[i], p));
  return best;
}

double distToPieces(const std::vector<Polyline>& pieces, Vec2 p) {
  double best = INFINITY;
  for (const Polyline& piece : pieces) best = std::min(best, distToSource(piece, p));
  return best;
}

TEST(OffsetPolyline, TrivialInputsComeBackAsTheSource) {
  const Polyline line{{0, 0}, {0, 0}, {5, 0}, {5, 1e-10}, {5, 3}};
  const Polyline merged{{0, 0}, {5, 0}, {5, 3}};
  EXPECT_EQ(offsetPolyline(line, 0, 0.01, jkRound, {}), std::vector<Polyline>{merged});
  EXPECT_EQ(offsetPolyline(line, 1e-13, 0.01, jkRound, {}), std::vector<Polyline>{merged});
  const Polyline dot{{2, 2}, {2, 2 + 1e-10}};
  EXPECT_EQ(offsetPolyline(dot, 1, 0.01, jkRound, {}), (std::vector<Polyline>{Polyline{{2, 2}}}));

  // A straight segment moves one unit to its right; the densified points are
  // simplified away again.
  EXPECT_EQ(offsetPolyline(Polyline{{0, 0}, {10, 0}}, 1, 0.01, jkRound, {}),
            (std::vector<Polyline>{{{0, -1}, {10, -1}}}));
  EXPECT_EQ(offsetPolyline(Polyline{{0, 0}, {10, 0}}, -2, 0.01, jkRound, {}),
            (std::vector<Polyline>{{{0, 2}, {10, 2}}}));
}

TEST(OffsetPolyline, CornerJoinsOnBothSides) {
  // Left turn by 90 degrees: the right side (+1) is the outer side.
  const Polyline turn{{0, 0}, {10, 0}, {10, 10}};
  auto round = offsetPolyline(turn, 1, 0.01, jkRound, {});
  ASSERT_EQ(round.size(), 1u);
  EXPECT_EQ(round[0].front(), (Vec2{0, -1}));
  EXPECT_EQ(round[0].back(), (Vec2{11, 10}));
  for (Vec2 p : round[0]) EXPECT_NEAR(distToSource(turn, p), 1, 0.01);
  EXPECT_NEAR(distToPieces(round, {10 + std::sqrt(0.5), -std::sqrt(0.5)}), 0, 0.01);

  auto miter = offsetPolyline(turn, 1, 0.01, jkMiter, {});
  EXPECT_EQ(miter, (std::vector<Polyline>{{{0, -1}, {11, -1}, {11, 10}}}));

  // A bevel's middle lies closer than 1 to the corner, and nearest to it: the
  // chord stays, in one piece with the sides.
  const Polyline bevelled{{0, -1}, {10, -1}, {11, 0}, {11, 10}};
  auto bevel = offsetPolyline(turn, 1, 0.01, jkBevel, {});
  ASSERT_EQ(bevel.size(), 1u);
  EXPECT_EQ(bevel[0].front(), bevelled.front());
  EXPECT_EQ(bevel[0].back(), bevelled.back());
  for (Vec2 p : bevel[0]) EXPECT_NEAR(distToSource(bevelled, p), 0, 1e-9);
  for (Vec2 p : densifyPolyline(bevelled, 0.1, false))
    EXPECT_NEAR(distToSource(bevel[0], p), 0, 1e-9);
  // Sharper, and with a miter too long to keep, the join is still one chord.
  const Polyline sharp{{0, 0}, {10, 0}, {0, 1}};
  for (JoinKind kind : {jkBevel, jkMiter}) {
    auto joined = offsetPolyline(sharp, 1, 0.01, kind, {});
    ASSERT_EQ(joined.size(), 1u) << kind;
    EXPECT_EQ(joined[0].front(), (Vec2{0, -1}));
  }
  // Another part of the source near the chord still cuts it.
  const Polyline crossed{{0, 0}, {10, 0}, {10, 10}, {13, 10}, {13, -0.3}, {10.8, -0.3}};
  for (const Polyline& piece : offsetPolyline(crossed, 1, 0.01, jkBevel, {}))
    for (Vec2 p : densifyPolyline(piece, 0.01, false))
      EXPECT_GE(distToSource({crossed.begin() + 2, crossed.end()}, p), 0.999 - 0.02);

  // The inner side: one piece through the crossing of the offset lines.
  auto inner = offsetPolyline(turn, -1, 0.01, jkRound, {});
  EXPECT_EQ(inner, (std::vector<Polyline>{{{0, 1}, {9, 1}, {9, 10}}}));

  // An override turns the round corner into a miter.
  const CornerJoin corner[] = {{{10, 10.00005}, jkBevel}, {{10, 0}, jkMiter}};
  EXPECT_EQ(offsetPolyline(turn, 1, 0.01, jkRound, corner), miter);
}

TEST(OffsetPolyline, NarrowUAndReversals) {
  // A U 1.5 wide offset by 1 into it: nothing remains inside the U.
  const Polyline u{{0, 10}, {0, 0}, {1.5, 0}, {1.5, 10}};
  auto in = offsetPolyline(u, -1, 0.01, jkRound, {});
  for (const Polyline& piece : in)
    for (Vec2 p : piece) EXPECT_FALSE(p.x > 0.01 && p.x < 1.49 && p.y > 0.01) << p.x << ", " << p.y;
  auto out = offsetPolyline(u, 1, 0.01, jkRound, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].front(), (Vec2{-1, 10}));
  EXPECT_EQ(out[0].back(), (Vec2{2.5, 10}));

  // Going out and back along one line: a round join turns round the far end.
  const Polyline back{{0, 0}, {10, 0}, {4, 0}};
  auto r = offsetPolyline(back, 1, 0.01, jkRound, {});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(distToPieces(r, {11, 0}), 0, 0.01);
  auto flat = offsetPolyline(back, 1, 0.01, jkMiter, {});
  double maxX = 0;
  for (const Polyline& piece : flat)
    for (Vec2 p : piece) maxX = std::max(maxX, p.x);
  EXPECT_NEAR(maxX, 10, 1e-9);
}

// Random zigzags: every piece point keeps the distance (within the tolerance,
// round joins), and every point of the exact offset that keeps its distance
// from the whole source, away from the pieces' cut ends, is covered.
TEST(OffsetPolyline, RandomPolylinesKeepAndCoverTheDistance) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> coord(0, 30);
  for (int round = 0; round < 20; ++round) {
    Polyline src;
    for (int i = 0; i < 3 + round % 6; ++i) src.push_back({coord(rng), coord(rng)});
    double d = std::array{1.0, -1.0, 2.5, -0.4}[round % 4];
    double tol = std::array{0.01, 0.05}[round % 2];
    auto pieces = offsetPolyline(src, d, tol, jkRound, {});
    double minDist = 0.999 * std::abs(d) - tol;
    for (const Polyline& piece : pieces) {
      ASSERT_GE(piece.size(), 2u);
      for (Vec2 p : densifyPolyline(piece, tol, false)) {
        double e = distToSource(src, p);
        EXPECT_GE(e, minDist - tol) << "round " << round;
        EXPECT_LE(e, std::abs(d) + tol) << "round " << round;
      }
    }
    double s = std::max(4 * tol, std::abs(d) / 4);
    for (std::size_t i = 1; i < src.size(); ++i) {
      Vec2 a = src[i - 1], b = src[i];
      Vec2 dir = (b - a) / length(b - a);
      Vec2 normal{dir.y, -dir.x};
      for (double t = 0.05; t < 1; t += 0.05) {
        Vec2 p = a + t * (b - a) + d * normal;
        // Points of the exact offset with room around them.
        bool clear = true;
        for (double e = -3 * s; e <= 3 * s; e += s / 2) {
          Vec2 q = p + e * dir;
          if (distToSource(src, q) < std::abs(d) - 1e-9 ||
              distToSource(src, q + 0.5 * s * normal) < std::abs(d))
            clear = false;
        }
        if (!clear || t * length(b - a) < 3 * s || (1 - t) * length(b - a) < 3 * s) continue;
        EXPECT_LE(distToPieces(pieces, p), tol) << "round " << round << " edge " << i << " t " << t;
      }
    }
  }
}

TEST(OffsetSourceTests, DistanceQueriesMatchBruteForce) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> coord(-10, 10);
  Polyline line;
  for (int i = 0; i < 40; ++i) line.push_back({coord(rng), coord(rng)});
  OffsetSource src = newOffsetSource(line, 1.5, 0.01);
  EXPECT_DOUBLE_EQ(src.minDist, 0.999 * 1.5 - 0.01);
  OffsetSource plain = src;
  plain.grid = {};  // measured segment by segment
  for (int k = 0; k < 400; ++k) {
    Vec2 p{coord(rng) * 1.3, coord(rng) * 1.3};
    double brute = distToSource(line, p);
    EXPECT_EQ(farFromPolyline(p, src), brute >= src.minDist);
    EXPECT_EQ(farFromPolyline(p, plain), brute >= src.minDist);
    EXPECT_DOUBLE_EQ(distToPolyline(p, src), brute);
    Vec2 q = closestOnPolyline(p, src);
    EXPECT_DOUBLE_EQ(length(p - q), brute);
  }
  EXPECT_TRUE(crossesPolyline({-20, -20}, {20, 20}, src));
  OffsetSource seg = newOffsetSource(Polyline{{0, 0}, {10, 0}}, 1, 0);
  EXPECT_FALSE(crossesPolyline({0, 1}, {10, 1}, seg));
  EXPECT_TRUE(crossesPolyline({5, 1}, {5, -1}, seg));
  EXPECT_FALSE(farFromPolyline({NAN, 0}, seg));
  EXPECT_TRUE(farFromPolyline({5, 1}, seg));
  EXPECT_FALSE(farFromPolyline({5, 0.998}, seg));
  EXPECT_EQ(closestOnPolyline({7, 7}, newOffsetSource(Polyline{{1, 2}}, 1, 0)), (Vec2{1, 2}));
}

}  // namespace
}  // namespace torlen
