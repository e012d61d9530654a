#include "geometry/exact/winding_sweep.h"

#include <algorithm>
#include <cmath>

#include "geometry/exact/radix_sort.h"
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

// With py in the edge's y-range, let x_e be the edge's x at height py. The
// rounded side (bx - ax)(py - ay) - (by - ay)(px - ax) differs from the exact
// one by at most about 3 eps (|u| |v| + |v| |px - ax|) with u = bx - ax and
// v = by - ay, while the exact one is v (x_e - px); as |px - ax| <=
// |px - x_e| + |u|, the rounded sign is the exact one once |x_e - px| >
// 6.1 eps |u|. The widening uses 16 eps |u| and one more ulp of the end
// coordinate for the rounding of the widened bound itself.
constexpr double kSideSlack = 16 * 0x1p-53;
constexpr double kUlp = 0x1p-52;

// Prefix sums of the signs of active edges over the columns where they start.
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

struct Query {
  Vec2 p;
  Index index;
};

// Sorts items by their y in place, equal ones in any order: dealt by y
// between lo and hi into buckets of about four, through a scratch buffer,
// and each bucket finished by insertion. Used on a band of a few hundred
// queries at a time, which stays in cache.
void sortBandByY(std::span<Query> items, double lo, double hi, std::vector<Query>& scratch,
                 std::vector<std::size_t>& start) {
  std::size_t n = items.size();
  if (n < 2) return;
  std::size_t buckets = n / 4 + 1;
  double scale = hi > lo ? static_cast<double>(buckets) / (hi - lo) : 0;
  if (!std::isfinite(scale)) scale = 0;
  auto bucketOf = [&](double y) {
    double b = (y - lo) * scale;
    if (!(b > 0)) return std::size_t{0};
    return b < static_cast<double>(buckets) ? static_cast<std::size_t>(b) : buckets - 1;
  };
  start.assign(buckets + 1, 0);
  for (const Query& q : items) ++start[bucketOf(q.p.y) + 1];
  for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  scratch.resize(n);
  for (const Query& q : items) scratch[start[bucketOf(q.p.y)]++] = q;
  // Buckets follow one another in y, so one insertion pass over the whole
  // band only moves items within their bucket.
  for (std::size_t i = 0; i < n; ++i) {
    Query q = scratch[i];
    std::size_t j = i;
    for (; j > 0 && scratch[j - 1].p.y > q.p.y; --j) scratch[j] = scratch[j - 1];
    scratch[j] = q;
  }
  std::copy(scratch.begin(), scratch.end(), items.begin());
}

// The queries that the sweep must answer, ordered by y (equal ones in any
// order): those with finite coordinates within the edges' box, where a
// winding number can be other than 0. Dealt into up to 4096 bands of y (few
// enough for the writes to stay in cache), each band then sorted.
std::vector<Query> sortedByY(std::span<const Vec2> queries, Rect box) {
  auto wanted = [&](Vec2 p) {
    return isFinitePoint(p) && p.y >= box.minY && p.y < box.maxY && p.x <= box.maxX;
  };
  std::size_t count = 0;
  for (Vec2 p : queries) count += wanted(p);
  std::vector<Query> out(count);
  if (count == 0) return out;
  std::size_t bands = std::min<std::size_t>(count / 16 + 1, 4096);
  double height = box.maxY - box.minY;
  double scale = static_cast<double>(bands) / height;
  if (!std::isfinite(scale)) scale = 0;
  auto bandOf = [&](double y) {
    double b = (y - box.minY) * scale;
    return b < static_cast<double>(bands) ? static_cast<std::size_t>(b) : bands - 1;
  };
  std::vector<std::size_t> start(bands + 1, 0);
  for (Vec2 p : queries)
    if (wanted(p)) ++start[bandOf(p.y) + 1];
  for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t q = 0; q < queries.size(); ++q)
    if (wanted(queries[q])) out[fill[bandOf(queries[q].y)]++] = {queries[q], static_cast<Index>(q)};
  std::vector<Query> scratch;
  std::vector<std::size_t> buckets;
  for (std::size_t b = 0; b < bands; ++b) {
    std::span<Query> band(out.data() + start[b], start[b + 1] - start[b]);
    double lo = INFINITY, hi = -INFINITY;
    for (const Query& q : band) {
      lo = std::min(lo, q.p.y);
      hi = std::max(hi, q.p.y);
    }
    sortBandByY(band, lo, hi, scratch, buckets);
  }
  return out;
}

// The edges of the rings that can change a winding number, widened for the side test; those
// with a non-finite coordinate go to always, to be tested against every query.
void collectSweepEdges(std::span<const Polyline> rings, std::vector<SweepEdge>& edges,
                       std::vector<std::pair<Vec2, Vec2>>& always) {
  std::size_t total = 0;
  for (const Polyline& ring : rings) total += ring.size();
  edges.reserve(total);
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
}

// Columns over x: each active edge is listed in the columns its widened x-range meets, so the
// edges near a query are found in the query's column, and counted (by its sign) in the column
// where that range starts, so a prefix tree over columns sums the edges that lie wholly to the
// right.
struct SweepColumns {
  double minX = INFINITY;
  double width = 1;
  std::size_t columns = 1;

  // Monotone in x, so an edge starting right of x starts in x's column or later, and one
  // ending left of x ends in x's column or earlier.
  std::size_t columnOf(double x) const {
    double c = std::floor((x - minX) / width);
    if (!(c > 0)) return std::size_t{0};
    return std::min(static_cast<std::size_t>(std::min(c, 1e18)), columns - 1);
  }
};

SweepColumns sweepColumns(const std::vector<SweepEdge>& edges) {
  const std::size_t m = edges.size();
  SweepColumns cols;
  double maxX = -INFINITY, spans = 0;
  for (const SweepEdge& e : edges) {
    cols.minX = std::min(cols.minX, e.xlo);
    maxX = std::max(maxX, e.xhi);
    spans += e.xhi - e.xlo;
  }
  double extent = maxX - cols.minX;
  if (m > 0 && extent > 0 && std::isfinite(extent)) {
    // About one mean edge span per column, at most 4 columns per edge.
    double perEdge = extent / static_cast<double>(4 * m);
    cols.width = std::max(spans / static_cast<double>(m), perEdge);
    double count = extent / cols.width;
    if (count >= 1 && count <= 4.0 * static_cast<double>(m))
      cols.columns = static_cast<std::size_t>(count);
    cols.width = extent / static_cast<double>(cols.columns);
  }
  return cols;
}

// The sweep upwards through the queries in y order: edges join the columns when the sweep
// reaches their lower end and leave at their upper end, and each query's winding number is
// the sum of the edges wholly right of it and the side tests of those in its column.
void sweepWindings(const std::vector<SweepEdge>& edges,
                   const std::vector<std::pair<Vec2, Vec2>>& always,
                   const std::vector<Query>& order, std::vector<std::uint8_t>& inside) {
  std::size_t m = edges.size();
  std::vector<Keyed<Index>> starts(m), ends(m);
  for (std::size_t i = 0; i < m; ++i) {
    starts[i] = {orderedBits(edges[i].ylo), static_cast<Index>(i)};
    ends[i] = {orderedBits(edges[i].yhi), static_cast<Index>(i)};
  }
  radixSort(starts);
  radixSort(ends);

  const SweepColumns cols = sweepColumns(edges);
  std::vector<std::vector<Index>> column(cols.columns);
  std::vector<std::size_t> firstColumn(m), lastColumn(m);
  for (std::size_t i = 0; i < m; ++i) {
    firstColumn[i] = cols.columnOf(edges[i].xlo);
    lastColumn[i] = cols.columnOf(edges[i].xhi);
  }
  Fenwick starting(cols.columns);
  Index activeSum = 0;

  std::size_t nextStart = 0, nextEnd = 0;
  for (const Query& item : order) {
    Vec2 p = item.p;
    for (; nextStart < m && edges[starts[nextStart].value].ylo <= p.y; ++nextStart) {
      Index i = starts[nextStart].value;
      starting.add(firstColumn[i], edges[i].sign);
      activeSum += edges[i].sign;
      for (std::size_t c = firstColumn[i]; c <= lastColumn[i]; ++c) column[c].push_back(i);
    }
    for (; nextEnd < m && edges[ends[nextEnd].value].yhi <= p.y; ++nextEnd) {
      Index i = ends[nextEnd].value;
      starting.add(firstColumn[i], -edges[i].sign);
      activeSum -= edges[i].sign;
      for (std::size_t c = firstColumn[i]; c <= lastColumn[i]; ++c) {
        std::vector<Index>& list = column[c];
        *std::find(list.begin(), list.end(), i) = list.back();
        list.pop_back();
      }
    }
    // Edges starting in later columns lie wholly right of p and cross its
    // ray; of those in p's column, one starting right of p does too, one
    // ending left of it does not, and the others are evaluated.
    std::size_t c = cols.columnOf(p.x);
    Index winding = activeSum - starting.prefix(c + 1);
    for (Index i : column[c]) {
      const SweepEdge& e = edges[i];
      if (e.xlo > p.x) {
        winding += e.sign;
      } else if (p.x <= e.xhi) {
        winding += edgeWinding(e.a, e.b, p);
      }
    }
    for (const auto& [a, b] : always) winding += edgeWinding(a, b, p);
    inside[item.index] = winding != 0;
  }
}

}  // namespace

std::vector<std::uint8_t> pointsInPolygons(std::span<const Polyline> rings,
                                           std::span<const Vec2> queries) {
  std::vector<std::uint8_t> inside(queries.size(), 0);
  std::vector<SweepEdge> edges;
  std::vector<std::pair<Vec2, Vec2>> always;  // edges with a non-finite coordinate
  collectSweepEdges(rings, edges, always);

  // Queries with a non-finite coordinate take the one-point rule itself.
  // Of the others, those outside the edges' y-range or right of them all
  // have winding 0 (no edge's half-open range holds their y, or every edge
  // lies certainly left), unless an edge with a non-finite coordinate counts.
  Rect box;
  for (const SweepEdge& e : edges) {
    box = includePoint(box, {e.xlo, e.ylo});
    box = includePoint(box, {e.xhi, e.yhi});
  }
  if (!always.empty()) box = {-INFINITY, -INFINITY, INFINITY, INFINITY};
  for (std::size_t q = 0; q < queries.size(); ++q)
    if (!isFinitePoint(queries[q])) inside[q] = pointInPolygons(rings, queries[q]);
  std::vector<Query> order = sortedByY(queries, box);
  if (order.empty()) return inside;
  sweepWindings(edges, always, order, inside);
  return inside;
}

}  // namespace torlen
