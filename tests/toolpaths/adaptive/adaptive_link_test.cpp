/*
 * Tests the link search over clear grid cells against slower references that are easy to reason
 * about. The heap is checked against sorted pairs, the search against a Dijkstra for cost and
 * reachability, and against a plain heap search for the exact path. Grids are either drawn by hand
 * or filled at random from fixed seeds. A search leaves its answer in the grid's stamp, parent and
 * cost arrays, so comparisons give each search its own grid and walk the parents back from the
 * goal cell.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
  // Stamps of 0 make every cell unreached, as long as a search stamps with another value; parent
  // and cost count only where the stamp is current.
  g.stamp.assign(n, 0);
  g.parent.assign(n, 0);
  g.cost.assign(n, 0);
  return g;
}

// Dijkstra with the search's float32 step costs.
float bruteCost(const AdaptiveGrid& g, std::int64_t sa, std::int64_t sb) {
  // Infinity stands for a cell not reached, so a blocked goal returns infinity and the caller
  // tests reachability with isfinite.
  std::vector<float> dist(g.nx * g.ny, std::numeric_limits<float>::infinity());
  using Item = std::pair<float, std::int64_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  dist[sa] = 0;
  open.push({0, sa});
  // The four straight steps come first and the four diagonals last; k < 4 below picks the step
  // cost by that order.
  const int dx[8] = {1, -1, 0, 0, 1, -1, 1, -1}, dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
  while (!open.empty()) {
    auto [d, c] = open.top();
    open.pop();
    // A cell is pushed again whenever its distance falls, so pairs with an older, larger distance
    // are dropped here.
    if (d > dist[c]) continue;
    for (int k = 0; k < 8; ++k) {
      // Cells are numbered row by row: with nx = 23, cell 50 is x = 4, y = 2. Checking x and y
      // apart stops a step off one end of a row from landing in the next row.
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

// A grid whose cells are clear as open draws them, and two cells made clear to link.
struct LinkGrid {
  AdaptiveGrid grid;
  std::int64_t sa = 0, sb = 0;
};

// The endpoints are cleared after the random fill, so both are clear but may still be walled in.
// The two picks can also fall on the same cell.
LinkGrid randomLinkGrid(std::mt19937& rng, std::int64_t nx, std::int64_t ny,
                        std::bernoulli_distribution& open) {
  std::vector<bool> clear(nx * ny);
  for (std::size_t i = 0; i < clear.size(); ++i) clear[i] = open(rng);
  std::uniform_int_distribution<std::int64_t> pick(0, nx * ny - 1);
  std::int64_t sa = pick(rng), sb = pick(rng);
  clear[sa] = clear[sb] = true;
  return {handGrid(nx, ny, clear), sa, sb};
}

TEST(AdaptiveLink, HeapLeavesEqualKeysInCellOrder) {
  LinkHeap heap;
  // Odd cells get key 1.5 and even ones 0.5, so 2 and 8 must leave before 1, 3, 5, 7, 9, each
  // group in rising cell order. Cell 100 goes in last with the least key and must come out first.
  const std::int32_t cells[] = {9, 3, 7, 1, 8, 2, 5};
  for (std::int32_t c : cells) heap.push(c % 2 ? 1.5f : 0.5f, c);
  heap.push(0.25f, 100);
  std::vector<std::int32_t> order;
  while (!heap.empty()) order.push_back(heap.pop().second);
  EXPECT_EQ(order, (std::vector<std::int32_t>{100, 2, 8, 1, 3, 5, 7, 9}));
}

TEST(AdaptiveLink, HeapOrdersAnyKeysAsSortedPairs) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pickKey(0, 7), pickCell(-50, 50);
  // Few keys over many pushes force ties: 0.75 is listed twice, and -0 and +0 compare equal, so
  // there the cell number must decide.
  const float keys[] = {-2.5f, -0.0f, 0.0f, 1e-30f, 0.75f, 0.75f, 3.0f, 1e30f};
  for (int trial = 0; trial < 20; ++trial) {
    LinkHeap heap;
    std::vector<std::pair<float, std::int32_t>> pushed, popped;
    for (int k = 0; k < 200; ++k) {
      // Pops between pushes, as the search does.
      if (k % 3 == 2 && !heap.empty()) popped.push_back(heap.pop());
      std::pair<float, std::int32_t> p{keys[pickKey(rng)], pickCell(rng)};
      pushed.push_back(p);
      heap.push(p.first, p.second);
    }
    while (!heap.empty()) popped.push_back(heap.pop());
    ASSERT_EQ(popped.size(), pushed.size());
    // Each pop is the least of what was in the heap at that moment.
    std::vector<std::pair<float, std::int32_t>> held;
    // The same push and pop pattern is replayed on a plain vector: next counts the pushes taken
    // over and took the pops checked. The condition on k must match the first loop or the two fall
    // out of step.
    std::size_t next = 0, took = 0;
    for (int k = 0; k < 200; ++k) {
      if (k % 3 == 2 && !held.empty()) {
        auto least = std::min_element(held.begin(), held.end());
        EXPECT_EQ(popped[took].first, least->first) << trial << ' ' << took;
        EXPECT_EQ(popped[took].second, least->second) << trial << ' ' << took;
        held.erase(least);
        ++took;
      }
      held.push_back(pushed[next++]);
    }
    // 200 pushes and 66 pops leave 134 pairs, which must have drained in sorted order.
    std::sort(held.begin(), held.end());
    for (const auto& p : held) {
      EXPECT_EQ(popped[took].first, p.first) << trial << ' ' << took;
      EXPECT_EQ(popped[took].second, p.second) << trial << ' ' << took;
      ++took;
    }
  }
}

// The search as plainly stated: a binary heap of (key, cell) pairs, every popped pair expanded.
bool plainSearch(AdaptiveGrid& g, std::int64_t sa, std::int64_t sb) {
  auto before = [](const std::pair<float, std::int32_t>& p,
                   const std::pair<float, std::int32_t>& q) {
    return p.first < q.first || (p.first == q.first && p.second < q.second);
  };
  // The standard heap functions keep the largest element in front, so the order is reversed to pop
  // the least key.
  auto after = [&](const auto& p, const auto& q) { return before(q, p); };
  std::vector<std::pair<float, std::int32_t>> heap;
  Vec2 goal = cellCentre(g, sb);
  // Dividing by the cell size gives the distance in cells, the unit of the step costs. A straight
  // line is no longer than a path of such steps, so rounding aside it does not overestimate.
  auto heuristic = [&](std::int64_t c) {
    return static_cast<float>(length(cellCentre(g, c) - goal) / g.cell);
  };
  std::int32_t s = nextSearchStamp(g);
  g.stamp[sa] = s;
  // The negative parent ends the walks back from the goal.
  g.parent[sa] = -1;
  g.cost[sa] = 0;
  heap.emplace_back(heuristic(sa), static_cast<std::int32_t>(sa));
  const int dx[8] = {1, -1, 0, 0, 1, -1, 1, -1}, dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    std::int32_t c = heap.back().second;
    heap.pop_back();
    // The search ends when the goal is popped, not when it is first pushed, because its cost may
    // still fall in between.
    if (c == sb) return true;
    for (int k = 0; k < 8; ++k) {
      std::int64_t x = c % g.nx + dx[k], y = c / g.nx + dy[k];
      if (x < 0 || y < 0 || x >= g.nx || y >= g.ny || !isClearCell(g, x + y * g.nx)) continue;
      std::int64_t j = x + y * g.nx;
      float nc = g.cost[c] + (k < 4 ? 1.0f : 1.4142135f);
      // A cost from an earlier search is ignored because its stamp differs. At equal cost the
      // first parent stays, which settles which of several equally short paths is returned.
      if (g.stamp[j] == s && !(nc < g.cost[j])) continue;
      g.stamp[j] = s;
      g.parent[j] = c;
      g.cost[j] = nc;
      heap.emplace_back(nc + heuristic(j), static_cast<std::int32_t>(j));
      std::push_heap(heap.begin(), heap.end(), after);
    }
  }
  return false;
}

TEST(AdaptiveLink, SearchFindsTheSamePathAsThePlainSearch) {
  // Whole cells at a whole origin give keys that tie (cells placed alike about the goal), so the
  // order of equal keys counts; uneven cells and origins round as real grids do.
  std::mt19937 rng(5);
  std::bernoulli_distribution open(0.9);
  int compared = 0;
  for (int trial = 0; trial < 40; ++trial) {
    auto [g, sa, sb] = randomLinkGrid(rng, 61, 43, open);
    if (trial % 2) {
      // Trial 1 has cells of 0.26 and trial 39 cells of 0.64, each with its own origin.
      g.cell = 0.25 + 0.01 * trial;
      g.origin = {-3.7 * trial, 1.3 * trial};
    }
    // Copied before the search writes to g, so both searches start from the same state.
    AdaptiveGrid plain = g;
    bool reached = searchLinkCells(g, sa, sb);
    ASSERT_EQ(reached, plainSearch(plain, sa, sb)) << trial;
    if (!reached) continue;
    ++compared;
    EXPECT_EQ(g.cost[sb], plain.cost[sb]) << trial;
    std::vector<std::int64_t> path, plainPath;
    for (std::int64_t c = sb; c >= 0; c = g.parent[c]) path.push_back(c);
    for (std::int64_t c = sb; c >= 0; c = plain.parent[c]) plainPath.push_back(c);
    EXPECT_EQ(path, plainPath) << trial;
  }
  // Guards against passing with hardly any paths compared, since blocked trials are skipped.
  EXPECT_GT(compared, 25);
}

TEST(AdaptiveLink, SearchesAcrossTheLastStampFindTheSamePaths) {
  // Searches whose stamps run past the largest value restart the stamps; cells stamped by a
  // search long before must not count as reached then.
  std::mt19937 rng(3);
  std::bernoulli_distribution open(0.85);
  const std::int64_t nx = 30, ny = 20;
  std::vector<bool> clear(nx * ny);
  for (std::size_t i = 0; i < clear.size(); ++i) clear[i] = open(rng);
  std::uniform_int_distribution<std::int64_t> pick(0, nx * ny - 1);
  const std::int32_t last = std::numeric_limits<std::int32_t>::max();
  // The three starting values make the stamps run out at different searches of the six.
  for (std::int32_t from : {last - 3, last - 2, last - 1}) {
    AdaptiveGrid g = handGrid(nx, ny, clear);
    for (int k = 0; k < 6; ++k) {
      if (k == 1) g.stampNow = from;  // the first search leaves stamps 1 and 2 behind
      // The first two cross the grid between opposite corners, so their cells overlap.
      std::int64_t sa = k == 0 ? 0 : k == 1 ? nx - 1 : pick(rng);
      std::int64_t sb = k == 0 ? nx * ny - 1 : k == 1 ? (ny - 1) * nx : pick(rng);
      // Cleared endpoints stay clear in g for later rounds, so the reference takes over the whole
      // uncutNear array, with fresh stamps.
      g.uncutNear[sa] = g.uncutNear[sb] = 0;
      AdaptiveGrid plain = handGrid(nx, ny, clear);
      plain.uncutNear = g.uncutNear;
      bool reached = searchLinkCells(g, sa, sb);
      ASSERT_EQ(reached, plainSearch(plain, sa, sb)) << from << ' ' << k;
      if (!reached) continue;
      EXPECT_EQ(g.cost[sb], plain.cost[sb]) << from << ' ' << k;
      for (std::int64_t c = sb; c >= 0; c = g.parent[c])
        ASSERT_EQ(g.parent[c], plain.parent[c]) << from << ' ' << k;
    }
    // A small positive stamp shows that the count did restart; without that it would still be near
    // the largest value.
    EXPECT_GT(g.stampNow, 0);
    EXPECT_LT(g.stampNow, 20);
  }
}

TEST(AdaptiveLink, SearchCostMatchesDijkstraAndLinksStayClear) {
  std::mt19937 rng(7);
  // At this density some goals are reachable and some are not; the counts at the end require
  // enough of both.
  std::bernoulli_distribution open(0.62);
  int found = 0, missing = 0;
  for (int trial = 0; trial < 60; ++trial) {
    auto [g, sa, sb] = randomLinkGrid(rng, 23, 17, open);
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
    // Equally short paths can add their steps in different orders and round differently in
    // float32, hence the tolerance.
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
  // The block fills rows 0 to 6 of column 6, so the only way past is through rows 7 and 8.
  for (int y = 0; y < 7; ++y) clear[6 + y * 12] = false;
  AdaptiveGrid g = handGrid(12, 9, clear);
  EXPECT_EQ(findLinkPath(g, {1, 1}, {4, 3}).size(), 2u);
  Polyline around = findLinkPath(g, {2, 2}, {10, 2});
  ASSERT_GE(around.size(), 3u);
  // Going from x = 2 to x = 10 cell by cell takes at least nine points, so five or fewer shows
  // that the path was shortened.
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
