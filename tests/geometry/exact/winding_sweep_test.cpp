// Oracle: pointInPolygons, the one-point rule the sweep must reproduce.
#include "geometry/exact/winding_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "geometry/polygon/polyline.h"

namespace torlen {
namespace {

void expectSameAnswers(const PolygonSet& rings, const std::vector<Vec2>& queries) {
  std::vector<std::uint8_t> got = pointsInPolygons(rings, queries);
  ASSERT_EQ(got.size(), queries.size());
  int differ = 0;
  for (std::size_t k = 0; k < queries.size(); ++k) {
    if (got[k] == pointInPolygons(rings, queries[k])) continue;
    if (++differ <= 5)
      ADD_FAILURE() << "query " << k << " (" << queries[k].x << ", " << queries[k].y << ")";
  }
  EXPECT_EQ(differ, 0);
}

// Points on, next to and around every vertex and edge of the rings: exact
// vertices, edge midpoints, points one ulp away, and random points.
std::vector<Vec2> probesOf(const PolygonSet& rings, std::mt19937_64& rng, int randomCount) {
  std::vector<Vec2> q;
  Rect box = polylinesBounds(rings);
  std::uniform_real_distribution<double> ux(box.minX - 1, box.maxX + 1),
      uy(box.minY - 1, box.maxY + 1);
  std::uniform_real_distribution<double> t(0, 1);
  for (const Polyline& ring : rings)
    for (std::size_t i = 0; i < ring.size(); ++i) {
      Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
      for (Vec2 p : {a, (a + b) * 0.5, a + (b - a) * t(rng)}) {
        q.push_back(p);
        q.push_back({std::nextafter(p.x, INFINITY), p.y});
        q.push_back({std::nextafter(p.x, -INFINITY), p.y});
        q.push_back({p.x, std::nextafter(p.y, INFINITY)});
        q.push_back({p.x - 1e-9, p.y});
        q.push_back({p.x + 1e-9, p.y});
      }
    }
  for (int k = 0; k < randomCount; ++k) q.push_back({ux(rng), uy(rng)});
  return q;
}

TEST(PointsInPolygons, MatchesTheOnePointRule) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<PolygonSet> sets;
  // An axis-aligned square with an opposite hole and a second anticlockwise
  // ring over it (winding 2).
  sets.push_back({{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                  {{3, 3}, {3, 7}, {7, 7}, {7, 3}},
                  {{5, 5}, {15, 5}, {15, 15}, {5, 15}}});
  // Random self-crossing rings of long and short edges, and slanted thin ones.
  for (int s = 0; s < 6; ++s) {
    PolygonSet set;
    for (int r = 0; r < 3; ++r) {
      Polyline ring;
      int n = 3 + (s * 7 + r * 5) % 40;
      for (int i = 0; i < n; ++i) ring.push_back({unit(rng) * 20, unit(rng) * 20});
      set.push_back(ring);
    }
    set.push_back({{-20, -0.1}, {20, 0.1}, {20, 0.1 + 1e-7}});
    sets.push_back(set);
  }
  // A fine flattened circle with a tilted square hole, coordinates not exact
  // in binary.
  Polyline circle, hole;
  for (int k = 0; k < 2000; ++k)
    circle.push_back({1.1 * std::cos(k * 0.00314159), 1.1 * std::sin(k * 0.00314159)});
  for (int k = 0; k < 4; ++k)
    hole.push_back({0.3 * std::cos(0.2 - k * 1.5707963), 0.3 * std::sin(0.2 - k * 1.5707963)});
  sets.push_back({circle, hole});
  for (const PolygonSet& set : sets) expectSameAnswers(set, probesOf(set, rng, 3000));
}

TEST(PointsInPolygons, NonFiniteValuesAndEmptyInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const PolygonSet odd{
      {{0, 0}, {4, 0}, {4, 4}, {nan, 2}, {0, 4}}, {{1, 1}, {inf, 1}, {2, 3}}, {{5, 5}}, {}};
  std::mt19937_64 rng(1);
  std::vector<Vec2> queries = probesOf({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, rng, 200);
  for (Vec2 p : {Vec2{nan, 1}, Vec2{1, nan}, Vec2{inf, 2}, Vec2{2, -inf}}) queries.push_back(p);
  expectSameAnswers(odd, queries);
  EXPECT_TRUE(pointsInPolygons(odd, {}).empty());
  EXPECT_EQ(pointsInPolygons({}, queries), std::vector<std::uint8_t>(queries.size(), 0));
}

}  // namespace
}  // namespace torlen
