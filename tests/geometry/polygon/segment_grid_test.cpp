#include "geometry/polygon/segment_grid.h"
#include "geometry/polygon/segment_grid_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/polygon/polyline.h"

namespace torlen {
namespace {

// The plain form of the index, every edge listed in each cell of its bounding
// box, queried exactly as the grid is: the reference for what queries return.
struct BoxListing {
  const SegmentGrid& g;
  std::vector<std::vector<std::int32_t>> cells;

  static std::int64_t index(double v, std::int64_t last) {
    if (v != v) return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(v), 0.0, double(last)));
  }
  explicit BoxListing(const SegmentGrid& grid) : g(grid), cells(grid.nx * grid.ny) {
    for (std::size_t k = 0; k < g.segStart.size(); ++k) {
      Vec2 a = g.segStart[k], b = g.segEnd[k];
      for (auto iy = index((std::min(a.y, b.y) - g.originY) / g.cell, g.ny - 1);
           iy <= index((std::max(a.y, b.y) - g.originY) / g.cell, g.ny - 1); ++iy)
        for (auto ix = index((std::min(a.x, b.x) - g.originX) / g.cell, g.nx - 1);
             ix <= index((std::max(a.x, b.x) - g.originX) / g.cell, g.nx - 1); ++ix)
          cells[ix + iy * g.nx].push_back(static_cast<std::int32_t>(k));
    }
  }
  GridHit nearest(Vec2 p, double r) const {
    double best = r * r;
    std::int64_t found = -1;
    for (auto iy = index((p.y - r - g.originY) / g.cell, g.ny - 1);
         iy <= index((p.y + r - g.originY) / g.cell, g.ny - 1); ++iy)
      for (auto ix = index((p.x - r - g.originX) / g.cell, g.nx - 1);
           ix <= index((p.x + r - g.originX) / g.cell, g.nx - 1); ++ix)
        for (std::int32_t k : cells[ix + iy * g.nx]) {
          Vec2 q = closestOnSegment(g.segStart[k], g.segEnd[k], p).point;
          double d2 = lengthSquared(p - q);
          if (d2 < best) best = d2, found = k;
        }
    return found < 0 ? GridHit{} : GridHit{std::sqrt(best), found};
  }
};

double bruteNearest(const PolygonSet& set, Vec2 p) {
  double best = kInf;
  for (const Polyline& ring : set)
    for (std::size_t i = 0; i < ring.size(); ++i)
      best = std::min(best, distToSegment(ring[i], ring[(i + 1) % ring.size()], p));
  return best;
}

TEST(BuildSegmentGrid, CellOriginAndCounts) {
  struct Case {
    PolygonSet set;
    double hint;
    double cell;
    std::int64_t nx, ny;
  };
  const Case cases[] = {
      {{{{0, 0}, {512, 0}, {512, 100}}}, 0.5, 2, 259, 53},
      {{{{0, 0}, {10, 0}, {10, 5}}}, 1, 1, 13, 8},
      {{{{3, 4}, {3, 4}, {3, 4}}}, 0, 1e-6, 3, 3},                // all points coincide
      {{{{2500000, 1}, {2500000, 1}}}, 0, 1e-6, 2, 3},            // 0.99977... cells: trunc gives 0
      {{}, 0.25, 0.25, 3, 3},                                     // no points: the box (0, 0, 0, 0)
      {{{{0, 0}, {10, 0}, {10, 5}}}, NAN, 10.0 / 256, 259, 131},  // a NaN hint is ignored
  };
  for (const Case& c : cases) {
    SegmentGrid g = buildSegmentGrid(c.set, c.hint);
    EXPECT_DOUBLE_EQ(g.cell, c.cell);
    EXPECT_EQ(g.nx, c.nx);
    EXPECT_EQ(g.ny, c.ny);
    Rect b = c.set.empty() ? Rect{0, 0, 0, 0} : polylinesBounds(c.set);
    EXPECT_EQ(g.originX, b.minX - g.cell);
    EXPECT_EQ(g.originY, b.minY - g.cell);
  }
}

TEST(BuildSegmentGrid, EdgesInRingOrderWithClosingEdges) {
  const PolygonSet set{{{0, 0}, {4, 0}, {4, 3}}, {{10, 10}, {11, 10}}};
  SegmentGrid g = buildSegmentGrid(set, 1);
  ASSERT_EQ(g.segStart.size(), 5u);
  EXPECT_EQ(gridSegment(g, 2), (std::pair<Vec2, Vec2>{{4, 3}, {0, 0}}));
  EXPECT_EQ(gridSegment(g, 4), (std::pair<Vec2, Vec2>{{11, 10}, {10, 10}}));
  EXPECT_THROW(gridSegment(g, 5), IndexError);
  EXPECT_THROW(gridSegment(g, -1), IndexError);
  EXPECT_THROW(gridCellEdges(g, g.nx, 0), IndexError);
}

// A page-sized drawing of long diagonals: a box listing would put every edge in
// most of the 256 x 256 cells; listing along the edges keeps a few per cell it
// crosses.
TEST(BuildSegmentGrid, LongDiagonalsCostCellsAlongThemOnly) {
  PolygonSet set;
  for (int i = 0; i < 40; ++i) {
    double o = i * 2.5;
    set.push_back({{o, 0}, {1000, 1000 - o}, {1000 - o, 1000}, {0, o}});
  }
  SegmentGrid g = buildSegmentGrid(set, 0.1);
  ASSERT_EQ(g.nx, 259);
  double perEdge = double(g.cellEdges.size()) / double(g.segStart.size());
  EXPECT_LT(perEdge, 3.5 * 256);  // a box listing needs up to 256^2
  // Every cell an edge passes through lists it.
  std::mt19937 rng(5);
  for (int k = 0; k < 200; ++k) {
    std::int64_t e = rng() % g.segStart.size();
    double t = std::uniform_real_distribution<double>(0, 1)(rng);
    Vec2 p = g.segStart[e] + t * (g.segEnd[e] - g.segStart[e]);
    auto ix = std::int64_t((p.x - g.originX) / g.cell),
         iy = std::int64_t((p.y - g.originY) / g.cell);
    auto list = gridCellEdges(g, ix, iy);
    EXPECT_TRUE(std::binary_search(list.begin(), list.end(), std::int32_t(e)));
  }
}

// Random sets on a coarse lattice (many exact ties) and with long edges: every
// query returns what the box listing returns, index included, and the nearest
// distance by brute force.
TEST(SegmentGridQueries, MatchBoxListingAndBruteForce) {
  std::mt19937 rng(17);
  for (int round = 0; round < 24; ++round) {
    bool lattice = round % 2 == 0;
    std::uniform_real_distribution<double> coord(-50, 150);
    PolygonSet set;
    int rings = 1 + round % 4;
    for (int r = 0; r < rings; ++r) {
      Polyline ring;
      int n = 2 + static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) {
        Vec2 p{coord(rng), coord(rng)};
        if (lattice) p = {std::round(p.x / 10) * 10, std::round(p.y / 10) * 10};
        ring.push_back(p);
      }
      set.push_back(ring);
    }
    double hint = std::array{1.5, 3.0, 7.0, 40.0}[round % 4];
    SegmentGrid g = buildSegmentGrid(set, hint);
    BoxListing ref(g);
    std::uniform_real_distribution<double> query(-120, 220);
    for (int q = 0; q < 70; ++q) {
      Vec2 p{query(rng), query(rng)};
      if (lattice && q % 2) p = {std::round(p.x / 5) * 5, std::round(p.y / 5) * 5};
      double r = std::array{0.0, 0.5, 3.0, 12.0, 60.0, 1000.0, kInf}[q % 7];
      GridHit want = ref.nearest(p, r);
      GridHit got = gridNearest(g, p, r);
      ASSERT_EQ(got.edge, want.edge) << "round " << round << " query " << q << " r " << r;
      ASSERT_EQ(got.distance, want.distance);
      ASSERT_EQ(gridDistance(g, p, r), want.distance);
      ASSERT_EQ(gridHasEdgeWithin(g, p, r), want.edge >= 0);
      double brute = bruteNearest(set, p);
      if (brute < r) {
        ASSERT_DOUBLE_EQ(got.distance, brute)
            << p.x << " " << p.y << " r " << r << " round " << round;
      }
      GridHit any = gridNearestAny(g, p);
      ASSERT_GE(any.edge, 0);
      ASSERT_DOUBLE_EQ(any.distance, brute);
    }
  }
}

TEST(SegmentGridQueries, RadiusZeroFarPointsAndEmptyGrids) {
  const PolygonSet square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  SegmentGrid g = buildSegmentGrid(square, 1);
  EXPECT_EQ(gridDistance(g, {5, 0}, 0), kInf);  // on an edge, but not strictly within 0
  EXPECT_EQ(gridDistance(g, {5, 0}, 1e-9), 0);
  EXPECT_EQ(gridDistance(g, {5, 5}, 5), kInf);
  EXPECT_DOUBLE_EQ(gridDistance(g, {5, 5}, 5.0001), 5);
  EXPECT_EQ(gridDistance(g, {5, 5}, -7), kInf);
  EXPECT_EQ(gridDistance(g, {NAN, 5}, 100), kInf);
  // Far outside, small radii clamp to the border cells and find nothing.
  EXPECT_EQ(gridNearest(g, {-500, 5}, 3).edge, -1);

  // The unbounded search doubles its radius from 2 cells: a point 30 away is
  // found; one farther than the last radius tried (64 cells > 12 2 + 1) is not.
  GridHit near = gridNearestAny(g, {-30, 5});
  EXPECT_EQ(near.edge, 3);
  EXPECT_DOUBLE_EQ(near.distance, 30);
  EXPECT_EQ(gridNearestAny(g, {-70, 5}).edge, -1);
  EXPECT_EQ(gridNearestAny(g, {-70, 5}).distance, kInf);

  SegmentGrid empty = buildSegmentGrid(PolygonSet{}, 1);
  EXPECT_EQ(gridNearestAny(empty, {0, 0}).edge, -1);
  EXPECT_EQ(gridDistance(empty, {0, 0}, kInf), kInf);

  // Two edges at the same distance: the first in the scan of cells wins.
  EXPECT_EQ(gridNearest(g, {10, 10}, 1).edge, 1);
}

TEST(SegmentGridQueries, NonFiniteCoordinatesMeasureNowhere) {
  const double inf = kInf;
  const PolygonSet set{{{0, 0}, {10, 0}, {inf, 5}, {NAN, 3}, {0, 10}}};
  SegmentGrid g = buildSegmentGrid(set, 1);
  EXPECT_EQ(g.segStart.size(), 5u);
  EXPECT_LE(g.nx, 13);
  GridHit hit = gridNearestAny(g, {3, -2});
  EXPECT_EQ(hit.edge, 0);
  EXPECT_DOUBLE_EQ(hit.distance, 2);
  EXPECT_DOUBLE_EQ(gridDistance(g, {-1, 5}, 4), 1);
  SegmentGrid huge = buildSegmentGrid(PolygonSet{{{-1e308, 0}, {1e308, 1}, {0, 1}}}, inf);
  EXPECT_GE(huge.nx, 2);
  EXPECT_LE(huge.nx * huge.ny, 1024 * 1024);
}

}  // namespace
}  // namespace torlen
