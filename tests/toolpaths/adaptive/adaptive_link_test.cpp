#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "toolpaths/adaptive/adaptive.h"
#include "toolpaths/adaptive/adaptive_link_steps.h"

namespace torlen {
namespace {

// A grid with every cell inside and the given cells clear: uncutNear 0 on them, 1 elsewhere.
AdaptiveGrid handGrid(std::int64_t nx, std::int64_t ny, const std::vector<bool>& clear) {
  AdaptiveGrid g;
  g.nx = nx;
  g.ny = ny;
  g.cell = 1;
  g.hasInside = true;
  std::int64_t n = nx * ny;
  g.inside.assign(n, true);
  g.uncutNear.resize(n);
  for (std::int64_t i = 0; i < n; ++i) g.uncutNear[i] = clear[i] ? 0 : 1;
  g.spent.assign(n, false);
  g.stamp.assign(n, 0);
  g.parent.assign(n, 0);
  g.cost.assign(n, 0);
  return g;
}

// Dijkstra with the search's float32 step costs.
float bruteCost(const AdaptiveGrid& g, std::int64_t sa, std::int64_t sb) {
  std::vector<float> dist(g.nx * g.ny, std::numeric_limits<float>::infinity());
  using Item = std::pair<float, std::int64_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  dist[sa] = 0;
  open.push({0, sa});
  const int dx[8] = {1, -1, 0, 0, 1, -1, 1, -1}, dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
  while (!open.empty()) {
    auto [d, c] = open.top();
    open.pop();
    if (d > dist[c]) continue;
    for (int k = 0; k < 8; ++k) {
      std::int64_t x = c % g.nx + dx[k], y = c / g.nx + dy[k];
      if (x < 0 || y < 0 || x >= g.nx || y >= g.ny || !isClearCell(g, x + y * g.nx)) continue;
      float nd = d + (k < 4 ? 1.0f : 1.4142135f);
      if (nd < dist[x + y * g.nx]) {
        dist[x + y * g.nx] = nd;
        open.push({nd, x + y * g.nx});
      }
    }
  }
  return dist[sb];
}

TEST(AdaptiveLink, HeapLeavesEqualKeysInCellOrder) {
  LinkHeap heap;
  const std::int32_t cells[] = {9, 3, 7, 1, 8, 2, 5};
  for (std::int32_t c : cells) heap.push(c % 2 ? 1.5f : 0.5f, c);
  heap.push(0.25f, 100);
  std::vector<std::int32_t> order;
  while (!heap.empty()) order.push_back(heap.pop().second);
  EXPECT_EQ(order, (std::vector<std::int32_t>{100, 2, 8, 1, 3, 5, 7, 9}));
}

TEST(AdaptiveLink, SearchCostMatchesDijkstraAndLinksStayClear) {
  std::mt19937 rng(7);
  std::bernoulli_distribution open(0.62);
  int found = 0, missing = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::int64_t nx = 23, ny = 17;
    std::vector<bool> clear(nx * ny);
    for (std::size_t i = 0; i < clear.size(); ++i) clear[i] = open(rng);
    std::uniform_int_distribution<std::int64_t> pick(0, nx * ny - 1);
    std::int64_t sa = pick(rng), sb = pick(rng);
    clear[sa] = clear[sb] = true;
    AdaptiveGrid g = handGrid(nx, ny, clear);
    float brute = bruteCost(g, sa, sb);
    bool reached = searchLinkCells(g, sa, sb);
    ASSERT_EQ(reached, std::isfinite(brute)) << trial;
    Vec2 a = cellCentre(g, sa), b = cellCentre(g, sb);
    Polyline link = findLinkPath(g, a, b);
    if (!reached) {
      EXPECT_TRUE(link.empty()) << trial;
      ++missing;
      continue;
    }
    ++found;
    EXPECT_NEAR(g.cost[sb], brute, 1e-4) << trial;
    ASSERT_GE(link.size(), 2u);
    EXPECT_EQ(link.front().x, a.x);
    EXPECT_EQ(link.back().x, b.x);
    EXPECT_EQ(link.back().y, b.y);
    for (std::size_t i = 1; i < link.size(); ++i)
      EXPECT_TRUE(segmentIsClear(g, link[i - 1], link[i])) << trial << ' ' << i;
  }
  EXPECT_GT(found, 10);
  EXPECT_GE(missing, 3);
}

TEST(AdaptiveLink, StraightWhenClearPulledTightAroundABlock) {
  // 12 x 9 clear cells with a block in the middle column.
  std::vector<bool> clear(12 * 9, true);
  for (int y = 0; y < 7; ++y) clear[6 + y * 12] = false;
  AdaptiveGrid g = handGrid(12, 9, clear);
  EXPECT_EQ(findLinkPath(g, {1, 1}, {4, 3}).size(), 2u);
  Polyline around = findLinkPath(g, {2, 2}, {10, 2});
  ASSERT_GE(around.size(), 3u);
  EXPECT_LE(around.size(), 5u);
  for (std::size_t i = 1; i < around.size(); ++i)
    EXPECT_TRUE(segmentIsClear(g, around[i - 1], around[i]));
  // Separated halves: no link; a point with no clear cell nearby: none either.
  for (int y = 7; y < 9; ++y) clear[6 + y * 12] = false;
  AdaptiveGrid cut = handGrid(12, 9, clear);
  EXPECT_TRUE(findLinkPath(cut, {2, 2}, {10, 2}).empty());
  std::vector<bool> none(12 * 9, false);
  none[0] = true;
  AdaptiveGrid lone = handGrid(12, 9, none);
  EXPECT_TRUE(findLinkPath(lone, {9, 7}, {0, 0}).empty());
}

}  // namespace
}  // namespace torlen
