#include "toolpaths/vcarve/run_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace torlen {
namespace {

// Run ends bucketed in a uniform grid of about one end per cell.
struct EndGrid {
  double minX = 0, minY = 0, cell = 1;
  std::int64_t nx = 1, ny = 1;
  std::vector<std::vector<std::pair<std::size_t, bool>>> cells;

  std::int64_t column(double x) const {
    double c = std::floor((x - minX) / cell);
    return static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(nx - 1)));
  }
  std::int64_t row(double y) const {
    double c = std::floor((y - minY) / cell);
    return static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(ny - 1)));
  }
};

EndGrid gridOf(std::span<const std::pair<Vec2, Vec2>> ends) {
  EndGrid g;
  double maxX = -INFINITY, maxY = -INFINITY;
  g.minX = g.minY = INFINITY;
  for (const auto& [a, b] : ends) {
    for (Vec2 p : {a, b}) {
      g.minX = std::min(g.minX, p.x), g.minY = std::min(g.minY, p.y);
      maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
  }
  double w = maxX - g.minX, h = maxY - g.minY;
  double count = 2.0 * static_cast<double>(ends.size());
  g.cell = std::max({std::sqrt(w * h / count), std::max(w, h) / 4096, 1e-6});
  g.nx = std::min<std::int64_t>(4096, static_cast<std::int64_t>(w / g.cell) + 1);
  g.ny = std::min<std::int64_t>(4096, static_cast<std::int64_t>(h / g.cell) + 1);
  g.cells.resize(static_cast<std::size_t>(g.nx * g.ny));
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const auto& [a, b] = ends[i];
    g.cells[g.column(a.x) + g.row(a.y) * g.nx].emplace_back(i, false);
    g.cells[g.column(b.x) + g.row(b.y) * g.nx].emplace_back(i, true);
  }
  return g;
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::vector<RunPick> runOrder(std::span<const std::pair<Vec2, Vec2>> ends, Vec2 from) {
  std::vector<RunPick> order;
  if (ends.empty()) return order;
  std::vector<bool> done(ends.size(), false);
  // (squared distance, run, end) compared in that order: the first point before the last, the
  // earlier run on ties, as a scan that takes only strictly nearer ones chooses.
  using Best = std::tuple<double, std::size_t, bool>;
  auto consider = [&](Best& best, std::size_t i, bool last) {
    if (done[i]) return;
    Vec2 p = last ? ends[i].second : ends[i].first;
    double dx = p.x - from.x, dy = p.y - from.y;
    Best c{dx * dx + dy * dy, i, last};
    if (c < best) best = c;
  };
  auto take = [&](const Best& best) {
    auto [d, i, last] = best;
    done[i] = true;
    order.push_back({i, last});
    from = last ? ends[i].first : ends[i].second;
  };
  bool allFinite = finite(from);
  for (const auto& [a, b] : ends) allFinite = allFinite && finite(a) && finite(b);
  if (!allFinite) {  // a plain scan where the grid cannot place a point
    for (std::size_t n = 0; n < ends.size(); ++n) {
      Best best{INFINITY, ends.size(), false};
      for (std::size_t i = 0; i < ends.size(); ++i)
        consider(best, i, false), consider(best, i, true);
      if (std::get<1>(best) == ends.size()) {  // only NaN distances are left
        auto i =
            static_cast<std::size_t>(std::find(done.begin(), done.end(), false) - done.begin());
        best = {0, i, false};
      }
      take(best);
    }
    return order;
  }
  EndGrid g = gridOf(ends);
  for (std::size_t n = 0; n < ends.size(); ++n) {
    Best best{INFINITY, ends.size(), false};
    std::int64_t cx = g.column(from.x), cy = g.row(from.y);
    auto visit = [&](std::int64_t x, std::int64_t y) {
      if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) return;
      for (auto [i, last] : g.cells[x + y * g.nx]) consider(best, i, last);
    };
    for (std::int64_t k = 0; k <= std::max(g.nx, g.ny); ++k) {
      // The cells at Chebyshev distance k from the start cell; every point beyond lies at
      // least k cells from it, and from the start point too, which is in or outside that cell.
      for (std::int64_t x = cx - k; x <= cx + k; ++x) {
        visit(x, cy - k);
        if (k > 0) visit(x, cy + k);
      }
      for (std::int64_t y = cy - k + 1; y <= cy + k - 1; ++y) {
        visit(cx - k, y);
        if (k > 0) visit(cx + k, y);
      }
      double reach = static_cast<double>(k) * g.cell;
      if (std::get<0>(best) < reach * reach) break;
    }
    take(best);
  }
  return order;
}

}  // namespace torlen
