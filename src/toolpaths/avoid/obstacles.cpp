#include "toolpaths/avoid/obstacles.h"
#include "base/constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace torlen {
namespace {

// Cells past which boxClearOfObstacles gives up rather than scan on.
constexpr std::int64_t kMaxClearCells = 256;

bool boxesMeet(const Rect& r, Vec2 a, Vec2 b) {
  return std::min(a.x, b.x) <= r.maxX && std::max(a.x, b.x) >= r.minX &&
         std::min(a.y, b.y) <= r.maxY && std::max(a.y, b.y) >= r.minY;
}

std::int64_t cellOf(double v, std::int64_t last) {
  if (!(v > 0)) return 0;
  if (!(v < static_cast<double>(last))) return last;
  return static_cast<std::int64_t>(v);
}

std::span<const std::int32_t> cellList(const SegmentGrid& g, std::int64_t ix, std::int64_t iy) {
  std::int64_t c = ix + iy * g.nx;
  return std::span<const std::int32_t>(g.cellEdges)
      .subspan(static_cast<std::size_t>(g.cellStart[c]),
               static_cast<std::size_t>(g.cellStart[c + 1] - g.cellStart[c]));
}

// The last sets built with what they were built from. A job's calculation, its G-code and its
// preview each build the same sets for a tool, and growing and merging the areas costs more than
// writing the G-code itself. Inputs are compared bit for bit, so a kept set is the one a build
// would make.
class BuiltSets {
 public:
  std::optional<ObstacleSet> find(const std::vector<double>& inputs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (!sameBits(kept_[i].first, inputs)) continue;
      std::rotate(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(i),
                  kept_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept_.front().second;
    }
    return std::nullopt;
  }

  void keep(std::vector<double> inputs, const ObstacleSet& set) {
    if (inputs.size() > kMaxKeptInputs || set.grid.segStart.size() > kMaxKeptEdges) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() == kKeptSets) kept_.pop_back();
    kept_.insert(kept_.begin(), {std::move(inputs), set});
  }

 private:
  static constexpr std::size_t kKeptSets = 4;
  // Past these a set is not kept: it would hold on to more memory than it saves time.
  static constexpr std::size_t kMaxKeptInputs = std::size_t{1} << 22;  // 4M values, 32 MB
  static constexpr std::size_t kMaxKeptEdges = std::size_t{1} << 20;   // about 60 MB of grid

  static bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  }

  std::mutex mutex_;
  std::vector<std::pair<std::vector<double>, ObstacleSet>> kept_;
};

BuiltSets& builtSets() {
  static BuiltSets sets;
  return sets;
}

// Per-thread working lists of the segment tests, so that a test allocates nothing.
struct SegmentScratch {
  std::vector<std::int32_t> edges;
  std::vector<std::uint32_t> listedBy;  // per edge, the last query that listed it
  std::uint32_t query = 0;
  std::vector<double> ts;
};

SegmentScratch& segmentScratch() {
  thread_local SegmentScratch scratch;
  return scratch;
}

// Lists in s.edges, each once, the edges of the cells that a-b passes through, widened by a
// sixteenth of a cell. False when those cells hold no edge and have their centres outside: every
// point of a-b, as the point tests place it in a cell, is then outside.
bool edgesNearSegment(const ObstacleSet& set, Vec2 a, Vec2 b, SegmentScratch& s) {
  const SegmentGrid& g = set.grid;
  s.edges.clear();
  if (s.listedBy.size() < g.segStart.size()) s.listedBy.resize(g.segStart.size(), 0);
  if (++s.query == 0) {
    std::fill(s.listedBy.begin(), s.listedBy.end(), 0);
    s.query = 1;
  }
  bool insideCell = false;
  const double margin = g.cell / 16;
  const std::int64_t lastX = g.nx - 1, lastY = g.ny - 1;
  auto cellX = [&](double x) { return cellOf((x - g.originX) / g.cell, lastX); };
  auto cellY = [&](double y) { return cellOf((y - g.originY) / g.cell, lastY); };
  std::int64_t iy0 = cellY(std::min(a.y, b.y) - margin);
  std::int64_t iy1 = cellY(std::max(a.y, b.y) + margin);
  Vec2 d = b - a;
  for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
    double xlo = std::min(a.x, b.x), xhi = std::max(a.x, b.x);
    if (iy0 != iy1 && d.y != 0) {
      double ylo = iy == 0 ? -kInf : g.originY + static_cast<double>(iy) * g.cell - margin;
      double yhi = iy == lastY ? kInf : g.originY + static_cast<double>(iy + 1) * g.cell + margin;
      double t0 = clampValue((ylo - a.y) / d.y, 0, 1);
      double t1 = clampValue((yhi - a.y) / d.y, 0, 1);
      double x0 = a.x + t0 * d.x, x1 = a.x + t1 * d.x;
      xlo = std::max(xlo, std::min(x0, x1));
      xhi = std::min(xhi, std::max(x0, x1));
    }
    for (std::int64_t ix = cellX(xlo - margin); ix <= cellX(xhi + margin); ++ix) {
      insideCell |= set.cellWinding[static_cast<std::size_t>(ix + iy * g.nx)] != 0;
      for (std::int32_t e : cellList(g, ix, iy)) {
        std::uint32_t& listed = s.listedBy[static_cast<std::size_t>(e)];
        if (listed == s.query) continue;
        listed = s.query;
        s.edges.push_back(e);
      }
    }
  }
  return insideCell || !s.edges.empty();
}

// The summed winding of the rings round p, from the edges crossing the ray to +x along p's row
// of cells; each edge counts in the cell holding its crossing.
int gridWinding(const SegmentGrid& g, Vec2 p) {
  const std::int64_t lastX = g.nx - 1;
  std::int64_t iy = cellOf((p.y - g.originY) / g.cell, g.ny - 1);
  std::int64_t ip = cellOf((p.x - g.originX) / g.cell, lastX);
  int winding = 0;
  for (std::int64_t ix = ip; ix <= lastX; ++ix) {
    for (std::int32_t e : cellList(g, ix, iy)) {
      Vec2 a = g.segStart[static_cast<std::size_t>(e)], b = g.segEnd[static_cast<std::size_t>(e)];
      int w = edgeWinding(a, b, p);
      if (w == 0) continue;
      double xc = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      std::int64_t home = std::max(ip, cellOf((xc - g.originX) / g.cell, lastX));
      if (home == ix) winding += w;
    }
  }
  return winding;
}

Vec2 cellCentre(const SegmentGrid& g, std::int64_t ix, std::int64_t iy) {
  return {g.originX + (static_cast<double>(ix) + 0.5) * g.cell,
          g.originY + (static_cast<double>(iy) + 0.5) * g.cell};
}

int windingOf(const SegmentGrid& g, std::int32_t e, Vec2 p) {
  return edgeWinding(g.segStart[static_cast<std::size_t>(e)], g.segEnd[static_cast<std::size_t>(e)],
                     p);
}

// The winding at every cell centre, row by row from the right: between two neighbouring centres
// only the edges of their two cells cross the line joining them.
std::vector<int> centreWindings(const SegmentGrid& g) {
  std::vector<int> out(static_cast<std::size_t>(g.nx * g.ny), 0);
  for (std::int64_t iy = 0; iy < g.ny; ++iy) {
    std::int64_t last = g.nx - 1;
    Vec2 r = cellCentre(g, last, iy);
    int w = 0;
    for (std::int32_t e : cellList(g, last, iy)) w += windingOf(g, e, r);
    out[static_cast<std::size_t>(last + iy * g.nx)] = w;
    for (std::int64_t ix = last - 1; ix >= 0; --ix) {
      Vec2 q = cellCentre(g, ix, iy);
      std::span<const std::int32_t> here = cellList(g, ix, iy), right = cellList(g, ix + 1, iy);
      for (std::int32_t e : here) w += windingOf(g, e, q) - windingOf(g, e, r);
      for (std::int32_t e : right) {
        if (!std::binary_search(here.begin(), here.end(), e))
          w += windingOf(g, e, q) - windingOf(g, e, r);
      }
      out[static_cast<std::size_t>(ix + iy * g.nx)] = w;
      r = q;
    }
  }
  return out;
}

// The row scan's winding at p, used where the line from p's cell centre to p runs through a
// vertex or along an edge.
constexpr int kWindingAlongRow = std::numeric_limits<int>::min();

// The winding at p from its cell centre's and the edges of the cell that the line from the
// centre to p crosses; kWindingAlongRow where that line runs through a vertex or along an edge,
// whose winding gridWinding counts along the row instead.
int cellWindingAt(const ObstacleSet& set, Vec2 p) {
  const SegmentGrid& g = set.grid;
  std::int64_t ix = cellOf((p.x - g.originX) / g.cell, g.nx - 1);
  std::int64_t iy = cellOf((p.y - g.originY) / g.cell, g.ny - 1);
  Vec2 r = cellCentre(g, ix, iy);
  int w = set.cellWinding[static_cast<std::size_t>(ix + iy * g.nx)];
  for (std::int32_t e : cellList(g, ix, iy)) {
    Vec2 a = g.segStart[static_cast<std::size_t>(e)], b = g.segEnd[static_cast<std::size_t>(e)];
    double o1 = cross(b - a, r - a), o2 = cross(b - a, p - a);
    if (o1 == 0 || o2 == 0) return kWindingAlongRow;
    if ((o1 > 0) == (o2 > 0)) continue;
    double o3 = cross(p - r, a - r), o4 = cross(p - r, b - r);
    if (o3 == 0 || o4 == 0) return kWindingAlongRow;
    if ((o3 > 0) == (o4 > 0)) continue;
    w += o2 > 0 ? 1 : -1;
  }
  return w;
}

template <typename Visit>
void forEachEdge(const ObstacleSet& set, Visit&& visit) {
  for (const Polyline& ring : set.polygons) {
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) visit(ring[i], ring[(i + 1) % n]);
  }
}

// Whether a-b, either way round, is one of the listed edges.
bool isListedEdge(const SegmentGrid& g, std::span<const std::int32_t> edges, Vec2 a, Vec2 b) {
  for (std::int32_t e : edges) {
    Vec2 p = g.segStart[static_cast<std::size_t>(e)], q = g.segEnd[static_cast<std::size_t>(e)];
    if ((p.x == a.x && p.y == a.y && q.x == b.x && q.y == b.y) ||
        (p.x == b.x && p.y == b.y && q.x == a.x && q.y == a.y))
      return true;
  }
  return false;
}

// crossingParams into ts, sorted; false, with ts {0, 1}, when the grid shows every point of a-b
// outside. With ringEdgeOutside, also false when a-b is one of the rings' own edges: every point
// of it then lies on the outline, which the point test counts as outside, as the route's legs
// from corner to corner along a ring do.
bool collectCrossings(const ObstacleSet& set, Vec2 a, Vec2 b, std::vector<double>& ts,
                      SegmentScratch& scratch, bool ringEdgeOutside = false) {
  ts.assign({0, 1});
  if (!(lengthSquared(b - a) >= 1e-18)) return true;
  auto test = [&](Vec2 p, Vec2 q) {
    SegmentCrossing c = segmentsCross(a, b, p, q);
    if (c.found) ts.push_back(c.t);
  };
  if (set.indexed) {
    if (!edgesNearSegment(set, a, b, scratch)) return false;
    if (ringEdgeOutside && isListedEdge(set.grid, scratch.edges, a, b)) return false;
    for (std::int32_t e : scratch.edges)
      test(set.grid.segStart[static_cast<std::size_t>(e)],
           set.grid.segEnd[static_cast<std::size_t>(e)]);
  } else {
    forEachEdge(set, test);
  }
  std::sort(ts.begin(), ts.end());
  return true;
}

}  // namespace

ObstacleSet buildObstacleSet(std::span<const AvoidArea> areas, double toolRadius, bool passOver) {
  double r = toolRadius > 0 ? toolRadius : 0;
  // Everything the set is made from, in order: the radius, then per area that counts its
  // clearance and rings.
  std::vector<double> inputs{r};
  for (const AvoidArea& area : areas) {
    if (area.passOver != passOver) continue;
    std::size_t rings = 0;
    for (const Polyline& p : area.polygons) rings += p.size() > 2 ? 1 : 0;
    if (rings == 0) continue;
    inputs.push_back(area.clearance > 0 ? area.clearance : 0);
    inputs.push_back(static_cast<double>(rings));
    for (const Polyline& p : area.polygons) {
      if (p.size() <= 2) continue;
      inputs.push_back(static_cast<double>(p.size()));
      for (Vec2 v : p) inputs.insert(inputs.end(), {v.x, v.y});
    }
  }
  if (std::optional<ObstacleSet> kept = builtSets().find(inputs)) return std::move(*kept);
  PolygonSet rings;
  for (const AvoidArea& area : areas) {
    if (area.passOver != passOver || area.polygons.empty()) continue;
    PolygonSet own;
    for (const Polyline& p : area.polygons) {
      if (p.size() > 2) own.push_back(p);
    }
    if (own.empty()) continue;
    PolygonSet merged = unionPolygons(own, frNonZero, kClipScale);
    double c = area.clearance > 0 ? area.clearance : 0;
    PolygonSet grown = offsetPolygons(merged, c + r + 0.02, 0.01, jkRound, {});
    rings.insert(rings.end(), grown.begin(), grown.end());
  }
  ObstacleSet set;
  if (!rings.empty()) set.polygons = unionPolygons(rings, frNonZero, kClipScale);
  indexObstacleSet(set);
  builtSets().keep(std::move(inputs), set);
  return set;
}

void indexObstacleSet(ObstacleSet& set) {
  set.bounds = set.polygons.empty() ? emptyRect() : polylinesBounds(set.polygons);
  set.grid = set.polygons.empty() ? SegmentGrid{} : buildSegmentGrid(set.polygons, 1.0);
  set.cellWinding = set.polygons.empty() ? std::vector<int>{} : centreWindings(set.grid);
  set.indexed = !set.polygons.empty();
}

double distanceToObstacles(const ObstacleSet& set, Vec2 p) {
  if (set.indexed) return gridNearestAny(set.grid, p).distance;
  double best = kInf;
  forEachEdge(set, [&](Vec2 a, Vec2 b) { best = std::min(best, distToSegment(a, b, p)); });
  return best;
}

bool isInsideObstacles(const ObstacleSet& set, Vec2 p) {
  const Rect& r = set.bounds;
  if (!(p.x >= r.minX - 1e-6 && p.x <= r.maxX + 1e-6 && p.y >= r.minY - 1e-6 &&
        p.y <= r.maxY + 1e-6))
    return false;
  if (set.indexed) {
    int w = cellWindingAt(set, p);
    if (w == 0) return false;
    // A point on an edge's line, such as a ring's own vertex, is most often on the outline:
    // the distance, which one cell answers, comes before the scan along the row.
    if (w == kWindingAlongRow) {
      if (!(gridDistance(set.grid, p, 1e-4) > 1e-5)) return false;
      return gridWinding(set.grid, p) != 0;
    }
    return gridDistance(set.grid, p, 1e-4) > 1e-5;
  }
  if (!pointInPolygons(set.polygons, p)) return false;
  return distanceToObstacles(set, p) > 1e-5;
}

bool segmentBoxOverlaps(const ObstacleSet& set, Vec2 a, Vec2 b) {
  return !set.polygons.empty() && boxesMeet(set.bounds, a, b);
}

std::vector<double> crossingParams(const ObstacleSet& set, Vec2 a, Vec2 b) {
  std::vector<double> ts;
  collectCrossings(set, a, b, ts, segmentScratch());
  return ts;
}

std::vector<SegmentInterval> segmentIntervals(const ObstacleSet& set, Vec2 a, Vec2 b) {
  if (set.polygons.empty() || !segmentBoxOverlaps(set, a, b)) return {{0, 1, false}};
  if (lengthSquared(b - a) < 1e-18) return {{0, 1, isInsideObstacles(set, a)}};
  SegmentScratch& scratch = segmentScratch();
  std::vector<double>& ts = scratch.ts;
  if (!collectCrossings(set, a, b, ts, scratch)) return {{0, 1, false}};
  std::vector<SegmentInterval> out;
  for (std::size_t i = 1; i < ts.size(); ++i) {
    double u = ts[i - 1], v = ts[i];
    if (!(v - u >= 1e-12)) continue;
    bool inside = isInsideObstacles(set, a + ((u + v) / 2) * (b - a));
    if (!out.empty() && out.back().inside == inside) {
      out.back().t1 = v;
    } else {
      out.push_back({u, v, inside});
    }
  }
  if (out.empty()) out.push_back({0, 1, isInsideObstacles(set, a)});
  return out;
}

bool segmentEntersObstacles(const ObstacleSet& set, Vec2 a, Vec2 b) {
  // segmentIntervals' answer, stopping at the first stretch inside.
  if (set.polygons.empty() || !segmentBoxOverlaps(set, a, b)) return false;
  if (lengthSquared(b - a) < 1e-18) return isInsideObstacles(set, a);
  SegmentScratch& scratch = segmentScratch();
  std::vector<double>& ts = scratch.ts;
  if (!collectCrossings(set, a, b, ts, scratch, true)) return false;
  bool any = false;
  for (std::size_t i = 1; i < ts.size(); ++i) {
    double u = ts[i - 1], v = ts[i];
    if (!(v - u >= 1e-12)) continue;
    any = true;
    if (isInsideObstacles(set, a + ((u + v) / 2) * (b - a))) return true;
  }
  return !any && isInsideObstacles(set, a);
}

bool boxClearOfObstacles(const ObstacleSet& set, const Rect& box) {
  if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return false;  // NaN or empty
  if (set.polygons.empty()) return true;
  // Points within 1e-6 of the box are taken too, so that a point computed on a segment in the
  // box, rounding included, lies in one of the cells tested.
  const double m = 1e-6;
  const Rect& r = set.bounds;
  if (box.maxX + m < r.minX - 1e-6 || box.minX - m > r.maxX + 1e-6 ||
      box.maxY + m < r.minY - 1e-6 || box.minY - m > r.maxY + 1e-6)
    return true;
  if (!set.indexed) return false;
  const SegmentGrid& g = set.grid;
  std::int64_t ix0 = cellOf((box.minX - m - g.originX) / g.cell, g.nx - 1);
  std::int64_t ix1 = cellOf((box.maxX + m - g.originX) / g.cell, g.nx - 1);
  std::int64_t iy0 = cellOf((box.minY - m - g.originY) / g.cell, g.ny - 1);
  std::int64_t iy1 = cellOf((box.maxY + m - g.originY) / g.cell, g.ny - 1);
  if ((ix1 - ix0 + 1) * (iy1 - iy0 + 1) > kMaxClearCells) return false;
  for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
    for (std::int64_t ix = ix0; ix <= ix1; ++ix) {
      std::int64_t c = ix + iy * g.nx;
      if (g.cellStart[c] != g.cellStart[c + 1] || set.cellWinding[static_cast<std::size_t>(c)] != 0)
        return false;
    }
  }
  return true;
}

}  // namespace torlen
