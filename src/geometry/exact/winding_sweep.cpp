#include "geometry/exact/winding_sweep.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

using Index = std::int64_t;

// An edge a -> b that can change a winding number: a.y != b.y.
struct SweepEdge {
  Vec2 a, b;
  double ylo = 0, yhi = 0;  // counts for query y in [ylo, yhi)
  double xlo = 0, xhi = 0;  // widened x-range: outside it the side test is certain
  int sign = 0;             // +1 upwards, -1 downwards
};

// One edge's share of windingNumber, computed as it does.
int windingOf(Vec2 a, Vec2 b, Vec2 p) {
  double side = cross(b - a, p - a);
  if (a.y <= p.y) return b.y > p.y && side > 0 ? 1 : 0;
  return b.y <= p.y && side < 0 ? -1 : 0;
}

bool isFinitePoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// With py in the edge's y-range, let x_e be the edge's x at height py. The
// rounded side (bx - ax)(py - ay) - (by - ay)(px - ax) differs from the exact
// one by at most about 3 eps (|u| |v| + |v| |px - ax|) with u = bx - ax and
// v = by - ay, while the exact one is v (x_e - px); as |px - ax| <=
// |px - x_e| + |u|, the rounded sign is the exact one once |x_e - px| >
// 6.1 eps |u|. The widening uses 16 eps |u| and one more ulp of the end
// coordinate for the rounding of the widened bound itself.
constexpr double kSideSlack = 16 * 0x1p-53;
constexpr double kUlp = 0x1p-52;

// Prefix sums over edges ranked by their widened left end.
class Fenwick {
 public:
  explicit Fenwick(std::size_t n) : tree_(n + 1, 0) {}
  void add(std::size_t i, int v) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += v;
  }
  // Sum over ranks below i.
  Index prefix(std::size_t i) const {
    Index s = 0;
    for (; i > 0; i -= i & (~i + 1)) s += tree_[i];
    return s;
  }

 private:
  std::vector<Index> tree_;
};

}  // namespace

std::vector<std::uint8_t> pointsInPolygons(std::span<const Polyline> rings,
                                           std::span<const Vec2> queries) {
  std::vector<std::uint8_t> inside(queries.size(), 0);
  std::vector<SweepEdge> edges;
  std::vector<std::pair<Vec2, Vec2>> always;  // edges with a non-finite coordinate
  for (const Polyline& ring : rings) {
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      Vec2 a = ring[i], b = ring[(i + 1) % n];
      if (!isFinitePoint(a) || !isFinitePoint(b)) {
        always.push_back({a, b});
        continue;
      }
      if (a.y == b.y) continue;
      SweepEdge e{a, b};
      e.ylo = std::min(a.y, b.y);
      e.yhi = std::max(a.y, b.y);
      double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
      double slack = kSideSlack * (hi - lo);
      e.xlo = lo - slack - std::abs(lo) * kUlp;
      e.xhi = hi + slack + std::abs(hi) * kUlp;
      e.sign = b.y > a.y ? 1 : -1;
      edges.push_back(e);
    }
  }

  std::vector<Index> sweepOrder;  // finite queries by y
  for (std::size_t q = 0; q < queries.size(); ++q) {
    if (isFinitePoint(queries[q])) {
      sweepOrder.push_back(static_cast<Index>(q));
    } else {
      inside[q] = pointInPolygons(rings, queries[q]);
    }
  }
  if (sweepOrder.empty()) return inside;
  std::sort(sweepOrder.begin(), sweepOrder.end(),
            [&](Index a, Index b) { return queries[a].y < queries[b].y; });

  std::size_t m = edges.size();
  std::vector<Index> byLow(m), byHigh(m), byLeft(m);
  for (std::size_t i = 0; i < m; ++i) byLow[i] = byHigh[i] = byLeft[i] = static_cast<Index>(i);
  std::sort(byLow.begin(), byLow.end(),
            [&](Index a, Index b) { return edges[a].ylo < edges[b].ylo; });
  std::sort(byHigh.begin(), byHigh.end(),
            [&](Index a, Index b) { return edges[a].yhi < edges[b].yhi; });
  std::sort(byLeft.begin(), byLeft.end(),
            [&](Index a, Index b) { return edges[a].xlo < edges[b].xlo; });
  std::vector<std::size_t> rank(m);
  std::vector<double> lefts(m);
  for (std::size_t r = 0; r < m; ++r) {
    rank[byLeft[r]] = r;
    lefts[r] = edges[byLeft[r]].xlo;
  }

  // Columns over x hold the active edges whose widened x-range meets them,
  // so that the edges near a query are found in its column.
  double minX = INFINITY, maxX = -INFINITY, spans = 0;
  for (const SweepEdge& e : edges) {
    minX = std::min(minX, e.xlo);
    maxX = std::max(maxX, e.xhi);
    spans += e.xhi - e.xlo;
  }
  std::size_t columns = 1;
  double width = 1;
  double extent = maxX - minX;
  if (m > 0 && extent > 0 && std::isfinite(extent)) {
    // About one mean edge span per column, at most 4 columns per edge.
    double perEdge = extent / static_cast<double>(4 * m);
    width = std::max(spans / static_cast<double>(m), perEdge);
    double count = extent / width;
    if (count >= 1 && count <= 4.0 * static_cast<double>(m))
      columns = static_cast<std::size_t>(count);
    width = extent / static_cast<double>(columns);
  }
  auto columnOf = [&](double x) {
    double c = std::floor((x - minX) / width);
    if (!(c > 0)) return std::size_t{0};
    return std::min(static_cast<std::size_t>(std::min(c, 1e18)), columns - 1);
  };
  std::vector<std::vector<Index>> column(columns);
  Fenwick active(m);
  Index activeSum = 0;

  std::size_t nextLow = 0, nextHigh = 0;
  for (Index q : sweepOrder) {
    Vec2 p = queries[q];
    for (; nextLow < m && edges[byLow[nextLow]].ylo <= p.y; ++nextLow) {
      Index i = byLow[nextLow];
      active.add(rank[i], edges[i].sign);
      activeSum += edges[i].sign;
      for (std::size_t c = columnOf(edges[i].xlo), end = columnOf(edges[i].xhi); c <= end; ++c)
        column[c].push_back(i);
    }
    for (; nextHigh < m && edges[byHigh[nextHigh]].yhi <= p.y; ++nextHigh) {
      Index i = byHigh[nextHigh];
      active.add(rank[i], -edges[i].sign);
      activeSum -= edges[i].sign;
      for (std::size_t c = columnOf(edges[i].xlo), end = columnOf(edges[i].xhi); c <= end; ++c) {
        std::vector<Index>& list = column[c];
        auto at = std::find(list.begin(), list.end(), i);
        *at = list.back();
        list.pop_back();
      }
    }
    // Active edges whose widened range lies wholly right of p cross its ray.
    auto left =
        static_cast<std::size_t>(std::upper_bound(lefts.begin(), lefts.end(), p.x) - lefts.begin());
    Index winding = activeSum - active.prefix(left);
    for (Index i : column[columnOf(p.x)]) {
      const SweepEdge& e = edges[i];
      if (e.xlo <= p.x && p.x <= e.xhi) winding += windingOf(e.a, e.b, p);
    }
    for (const auto& [a, b] : always) winding += windingOf(a, b, p);
    inside[q] = winding != 0;
  }
  return inside;
}

}  // namespace torlen
