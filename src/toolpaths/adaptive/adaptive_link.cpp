#include "toolpaths/adaptive/adaptive_link.h"

#include <algorithm>
#include <cmath>

#include "toolpaths/adaptive/adaptive_link_steps.h"
#include "toolpaths/progress.h"

namespace torlen {

namespace {

constexpr int kLinkDx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int kLinkDy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
constexpr float kDiagonal = 1.4142135f;

bool before(const std::pair<float, std::int32_t>& p, const std::pair<float, std::int32_t>& q) {
  return p.first < q.first || (p.first == q.first && p.second < q.second);
}

}  // namespace

void LinkHeap::push(float key, std::int32_t cell) {
  items_.emplace_back(key, cell);
  std::size_t i = items_.size() - 1;
  while (i > 0) {
    std::size_t up = (i - 1) / 2;
    if (!before(items_[i], items_[up])) break;
    std::swap(items_[i], items_[up]);
    i = up;
  }
}

std::pair<float, std::int32_t> LinkHeap::pop() {
  std::pair<float, std::int32_t> top = items_.front();
  items_.front() = items_.back();
  items_.pop_back();
  std::size_t i = 0, n = items_.size();
  for (;;) {
    std::size_t l = 2 * i + 1, r = l + 1, m = i;
    if (l >= n) break;
    std::size_t child = r < n && before(items_[r], items_[l]) ? r : l;
    if (before(items_[child], items_[m])) m = child;
    if (m == i) break;
    std::swap(items_[i], items_[m]);
    i = m;
  }
  return top;
}

bool segmentIsClear(const AdaptiveGrid& g, Vec2 a, Vec2 b) {
  if (g.nx == 0 || !g.hasInside) return false;
  double n = std::max(1.0, std::ceil(length(b - a) / (0.5 * g.cell)));
  if (!(n <= 1e7)) return false;  // far or not a number: no clear straight run
  auto steps = static_cast<std::int64_t>(n);
  for (std::int64_t i = 0; i <= steps; ++i) {
    Vec2 p = a + (static_cast<double>(i) / n) * (b - a);
    std::int64_t c = cellNearest(g, p);
    if (c < 0 || !isClearCell(g, c)) return false;
  }
  return true;
}

bool searchLinkCells(AdaptiveGrid& g, std::int64_t sa, std::int64_t sb) {
  std::int32_t s = nextSearchStamp(g);
  Vec2 goal = cellCentre(g, sb);
  auto heuristic = [&](std::int64_t c) {
    return static_cast<float>(length(cellCentre(g, c) - goal) / g.cell);
  };
  LinkHeap heap;
  g.stamp[sa] = s;
  g.parent[sa] = -1;
  g.cost[sa] = 0;
  heap.push(heuristic(sa), static_cast<std::int32_t>(sa));
  std::int64_t popped = 0;
  while (!heap.empty()) {
    std::int32_t c = heap.pop().second;
    if (c == sb) return true;
    if (++popped % 8192 == 0) checkOpStopRequest();
    std::int64_t ix = c % g.nx, iy = c / g.nx;
    for (int k = 0; k < 8; ++k) {
      std::int64_t x = ix + kLinkDx[k], y = iy + kLinkDy[k];
      if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
      std::int64_t j = x + y * g.nx;
      if (!isClearCell(g, j)) continue;
      float nc = g.cost[c] + (k < 4 ? 1.0f : kDiagonal);
      if (g.stamp[j] == s && !(nc < g.cost[j])) continue;
      g.stamp[j] = s;
      g.parent[j] = c;
      g.cost[j] = nc;
      heap.push(nc + heuristic(j), static_cast<std::int32_t>(j));
    }
  }
  return false;
}

Polyline findLinkPath(AdaptiveGrid& g, Vec2 a, Vec2 b) {
  if (segmentIsClear(g, a, b)) return {a, b};
  std::int64_t sa = nearestClearCell(g, a), sb = nearestClearCell(g, b);
  if (sa < 0 || sb < 0) return {};
  if (!searchLinkCells(g, sa, sb)) return {};
  Polyline raw{b};
  for (std::int64_t c = sb;; c = g.parent[c]) {
    raw.push_back(cellCentre(g, c));
    if (c == sa) break;
  }
  raw.push_back(a);
  Polyline link{a};
  auto cur = static_cast<std::int64_t>(raw.size()) - 1;
  while (cur > 0) {
    std::int64_t good = cur - 1, u = 1;
    while (cur - u >= 0 && segmentIsClear(g, raw[cur], raw[cur - u])) {
      good = cur - u;
      u *= 2;
    }
    std::int64_t hi = std::min(cur, std::max<std::int64_t>(u, 2)), lo = cur - good;
    while (hi - lo >= 2) {
      std::int64_t mid = (lo + hi) / 2;
      if (segmentIsClear(g, raw[cur], raw[cur - mid]))
        lo = mid;
      else
        hi = mid;
    }
    cur -= lo;
    link.push_back(raw[cur]);
  }
  return link;
}

}  // namespace torlen
