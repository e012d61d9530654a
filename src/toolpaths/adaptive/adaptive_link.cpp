#include "toolpaths/adaptive/adaptive_link.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "toolpaths/adaptive/adaptive_link_steps.h"
#include "toolpaths/progress.h"

namespace torlen {

namespace {

constexpr int kLinkDx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int kLinkDy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
constexpr float kDiagonal = 1.4142135f;

// Float keys map to unsigned words of the same order (-0 counts as +0); cells follow in the
// low half, their sign bit flipped so that the words order them as signed numbers.
std::uint64_t packPair(float key, std::int32_t cell) {
  auto bits = std::bit_cast<std::uint32_t>(key + 0.0f);
  bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  return (std::uint64_t{bits} << 32) | (std::bit_cast<std::uint32_t>(cell) ^ 0x80000000u);
}

std::pair<float, std::int32_t> unpackPair(std::uint64_t w) {
  auto bits = static_cast<std::uint32_t>(w >> 32);
  bits = (bits & 0x80000000u) ? bits & 0x7fffffffu : ~bits;
  return {std::bit_cast<float>(bits),
          std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(w) ^ 0x80000000u)};
}

}  // namespace

void LinkHeap::push(float key, std::int32_t cell) { pushWord(packPair(key, cell)); }

void LinkHeap::pushWord(std::uint64_t w) {
  std::size_t i = items_.size();
  items_.push_back(w);
  std::uint64_t* a = items_.data();
  while (i > 0) {
    std::size_t up = (i - 1) / 4;
    if (!(w < a[up])) break;
    a[i] = a[up];
    i = up;
  }
  a[i] = w;
}

std::pair<float, std::int32_t> LinkHeap::pop() { return unpackPair(popWord()); }

std::uint64_t LinkHeap::popWord() {
  std::uint64_t top = items_.front();
  std::uint64_t w = items_.back();
  items_.pop_back();
  const std::size_t n = items_.size();
  if (n > 0) {
    std::uint64_t* a = items_.data();
    std::size_t i = 0;
    for (;;) {
      std::size_t first = 4 * i + 1, m;
      if (first + 3 < n) {
        // All four children: pick the least without branches.
        std::size_t m01 = first + (a[first + 1] < a[first]);
        std::size_t m23 = first + 2 + (a[first + 3] < a[first + 2]);
        m = a[m23] < a[m01] ? m23 : m01;
      } else {
        if (first >= n) break;
        m = first;
        for (std::size_t k = first + 1; k < n; ++k)
          if (a[k] < a[m]) m = k;
      }
      if (!(a[m] < w)) break;
      a[i] = a[m];
      i = m;
    }
    a[i] = w;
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
  // Two consecutive stamps: s marks a cell reached, s + 1 a cell expanded at its present cost.
  // The last stamp value has no successor: the stamps then restart.
  std::int32_t s = nextSearchStamp(g);
  if (s == std::numeric_limits<std::int32_t>::max()) s = nextSearchStamp(g);
  nextSearchStamp(g);
  auto reached = [&](std::int32_t t) { return static_cast<std::uint32_t>(t - s) <= 1; };
  const std::int64_t nx = g.nx, ny = g.ny;
  const Vec2 goal = cellCentre(g, sb);
  // The straight distance to the goal in cells, as |cellCentre(c) - goal| / cell.
  auto heuristic = [&](std::int64_t x, std::int64_t y) __attribute__((always_inline)) {
    Vec2 centre{g.origin.x + static_cast<double>(x) * g.cell,
                g.origin.y + static_cast<double>(y) * g.cell};
    return static_cast<float>(length(centre - goal) / g.cell);
  };
  const auto n = static_cast<std::size_t>(nx * ny);
  if (g.linkCells.size() != n) g.linkCells.assign(n, LinkCell{});
  LinkCell* cells = g.linkCells.data();
  const std::int16_t* uncut = g.uncutNear.data();
  LinkHeap heap;
  cells[sa] = {s, 0, -1};
  // The pair taken next, and the pairs the present cell adds: the least of those is taken
  // straight away when it comes before the heap's top, so that it never enters the heap.
  std::uint64_t w = packPair(heuristic(sa % nx, sa / nx), static_cast<std::int32_t>(sa));
  std::uint64_t fresh[8];
  int added = 0;
  auto expand = [&](std::int32_t c) __attribute__((always_inline)) {
    // Cell indices and rows fit 32 bits (the heap holds cells as int32).
    const auto uc = static_cast<std::uint32_t>(c), unx = static_cast<std::uint32_t>(nx);
    const std::int64_t iy = uc / unx, ix = uc - static_cast<std::uint32_t>(iy) * unx;
    if (!heap.empty()) {
      // The rows around the heap's top load while this cell is expanded.
      const std::int64_t next = unpackPair(heap.topWord()).second;
      if (next > nx && next + nx + 1 < nx * ny)
        for (std::int64_t r : {next - nx, next, next + nx}) __builtin_prefetch(cells + r);
    }
    const float here = cells[c].cost;
    const float straight = here + 1.0f, diagonal = here + kDiagonal;
    auto relax = [&](std::int64_t x, std::int64_t y, float nc) __attribute__((always_inline)) {
      const std::int64_t j = x + y * nx;
      // A cell stamped by this search is clear: only new cells need the clear test.
      if (reached(cells[j].stamp)) {
        if (!(nc < cells[j].cost)) return;
      } else if (uncut[j] != 0 || !g.inside[j]) {
        return;
      }
      cells[j] = {s, nc, c};
      fresh[added++] = packPair(nc + heuristic(x, y), static_cast<std::int32_t>(j));
    };
    if (ix > 0 && iy > 0 && ix < nx - 1 && iy < ny - 1) {
      relax(ix + 1, iy, straight);
      relax(ix - 1, iy, straight);
      relax(ix, iy + 1, straight);
      relax(ix, iy - 1, straight);
      relax(ix + 1, iy + 1, diagonal);
      relax(ix - 1, iy + 1, diagonal);
      relax(ix + 1, iy - 1, diagonal);
      relax(ix - 1, iy - 1, diagonal);
      return;
    }
    for (int k = 0; k < 8; ++k) {
      const std::int64_t x = ix + kLinkDx[k], y = iy + kLinkDy[k];
      if (x < 0 || y < 0 || x >= nx || y >= ny) continue;
      relax(x, y, k < 4 ? straight : diagonal);
    }
  };
  std::int64_t popped = 0;
  for (;;) {
    const std::int32_t c = unpackPair(w).second;
    if (c == sb) {
      // The answer goes where callers read it: the cost of sb and the path through parent.
      g.cost[sb] = cells[sb].cost;
      for (std::int64_t k = sb; k >= 0; k = cells[k].parent) g.parent[k] = cells[k].parent;
      return true;
    }
    if (++popped % 8192 == 0) checkOpStopRequest();
    // A pair pushed before the cell was reached more cheaply: the cell has already been
    // expanded at its present cost, so expanding it again would change nothing.
    if (cells[c].stamp == s) {
      cells[c].stamp = s + 1;
      expand(c);
    }
    int least = -1;
    for (int k = 0; k < added; ++k)
      if (least < 0 || fresh[k] < fresh[least]) least = k;
    if (least >= 0 && (heap.empty() || fresh[least] < heap.topWord())) {
      w = fresh[least];
      for (int k = 0; k < added; ++k)
        if (k != least) heap.pushWord(fresh[k]);
    } else {
      for (int k = 0; k < added; ++k) heap.pushWord(fresh[k]);
      if (heap.empty()) return false;
      w = heap.popWord();
    }
    added = 0;
  }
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
