#include "toolpaths/segment_index.h"

#include <algorithm>
#include <cmath>

#include "toolpaths/toolpath_grid.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kIndexFlattenTolerance = 0.02;
constexpr double kShortestSegment = 1e-4;
// A query more cells than this from the grid is answered by a scan of every segment: the rings
// between it and the grid hold nothing.
constexpr double kIndexFarCells = 1099511627776.0;  // 2^40

bool isFinite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct Projection {
  double t = 0;
  double squared = 0;  // squared distance
};

Projection project(const IndexSegment& s, Vec3 p, bool use3D) {
  Vec3 a = s.a;
  Vec3 d = s.b - s.a;
  Vec3 q = p;
  if (!use3D) {
    a.z = 0;
    d.z = 0;
    q.z = 0;
  }
  double t = clampValue(dot(q - a, d) / std::max(dot(d, d), 1e-18), 0, 1);
  Vec3 off = q - (a + d * t);
  return {t, dot(off, off)};
}

// Calls visit(segment) for every segment listed in the cells of the square rings at Chebyshev
// distance 0 ... rings from the point's cell, ring by ring; within a ring by rows upwards and
// along each row leftwards to rightwards. Rings wholly outside the grid are skipped, which
// changes nothing. False when the point is too far for the rings and the caller must scan.
template <typename Visit>
bool visitRings(const SegmentIndex& index, Vec2 point, double maxDistance, Visit&& visit) {
  double qx = std::floor((point.x - index.origin.x) / index.cell);
  double qy = std::floor((point.y - index.origin.y) / index.cell);
  double rings = std::trunc(maxDistance / index.cell) + 1;
  if (std::isnan(qx) || std::isnan(qy) || !(rings >= 0)) return true;
  auto lastCol = static_cast<double>(index.cols - 1);
  auto lastRow = static_cast<double>(index.rows - 1);
  double nearest = std::max({0.0, -qx, qx - lastCol, -qy, qy - lastRow});
  if (nearest > rings) return true;
  if (std::abs(qx) > kIndexFarCells || std::abs(qy) > kIndexFarCells) return false;
  double farthest =
      std::max({std::abs(qx), std::abs(qx - lastCol), std::abs(qy), std::abs(qy - lastRow)});
  auto cx = static_cast<std::int64_t>(qx);
  auto cy = static_cast<std::int64_t>(qy);
  auto first = static_cast<std::int64_t>(nearest);
  auto last = static_cast<std::int64_t>(std::min(rings, farthest));
  auto visitCell = [&](std::int64_t col, std::int64_t row) {
    if (col < 0 || col >= index.cols || row < 0 || row >= index.rows) return;
    for (std::int32_t s : index.cells[static_cast<std::size_t>(row * index.cols + col)]) visit(s);
  };
  for (std::int64_t m = first; m <= last; ++m) {
    std::int64_t rowFrom = std::max(cy - m, std::int64_t{0});
    std::int64_t rowTo = std::min(cy + m, index.rows - 1);
    for (std::int64_t row = rowFrom; row <= rowTo; ++row) {
      if (row == cy - m || row == cy + m) {
        std::int64_t colFrom = std::max(cx - m, std::int64_t{0});
        std::int64_t colTo = std::min(cx + m, index.cols - 1);
        for (std::int64_t col = colFrom; col <= colTo; ++col) visitCell(col, row);
      } else {
        visitCell(cx - m, row);
        if (m > 0) visitCell(cx + m, row);
      }
    }
  }
  return true;
}

}  // namespace

SegmentIndexPtr buildSegmentIndex(const Toolpath& toolpath) {
  auto index = std::make_shared<SegmentIndex>();
  std::vector<Move> flat = linearizedMoves(toolpath, kIndexFlattenTolerance);
  Vec3 previous = toolpathHome(toolpath);
  bool inRun = false;
  std::int64_t run = -1;
  double along = 0;
  for (const Move& move : flat) {
    Vec3 end = moveEnd(move);
    // hypot does not overflow for far-apart finite ends.
    double xy = std::hypot(end.x - previous.x, end.y - previous.y);
    if (move.kind != mkRapid && xy > kShortestSegment && std::isfinite(xy) && isFinite(previous) &&
        isFinite(end)) {
      if (!inRun) {
        ++run;
        along = 0;
      }
      index->segments.push_back({previous, end, run, along, xy});
      along += xy;
      inRun = true;
    } else {
      inRun = false;
    }
    previous = end;
  }
  if (index->segments.empty()) return index;

  Rect bounds = emptyRect();
  for (const IndexSegment& s : index->segments) {
    bounds = includePoint(bounds, {s.a.x, s.a.y});
    bounds = includePoint(bounds, {s.b.x, s.b.y});
  }
  // Halved by 256 before subtracting, which is exact, so far-apart finite ends do not overflow.
  double width = bounds.maxX / 256 - bounds.minX / 256;
  double height = bounds.maxY / 256 - bounds.minY / 256;
  index->origin = {bounds.minX, bounds.minY};
  index->cell = std::max({width, height, 0.001});
  // width / cell is at most 1, so each axis has at most 257 cells.
  index->cols = static_cast<std::int64_t>(std::trunc(width / index->cell * 256)) + 1;
  index->rows = static_cast<std::int64_t>(std::trunc(height / index->cell * 256)) + 1;
  index->cells.resize(static_cast<std::size_t>(index->cols * index->rows));

  for (std::size_t i = 0; i < index->segments.size(); ++i) {
    const IndexSegment& s = index->segments[i];
    auto id = static_cast<std::int32_t>(i);
    // length / (cell / 2) is at most 2 sqrt(2) 256.
    auto steps = static_cast<std::int64_t>(std::trunc(s.length / (0.5 * index->cell)));
    std::int64_t lastCell = -1;
    for (std::int64_t k = 0; k <= steps + 1; ++k) {
      double t = static_cast<double>(k) / static_cast<double>(steps + 1);
      double x = s.a.x + (s.b.x - s.a.x) * t;
      double y = s.a.y + (s.b.y - s.a.y) * t;
      std::int64_t row = cellFloor(y, index->origin.y, index->cell, index->rows);
      std::int64_t col = cellFloor(x, index->origin.x, index->cell, index->cols);
      std::int64_t c = row * index->cols + col;
      if (c == lastCell) continue;
      lastCell = c;
      std::vector<std::int32_t>& list = index->cells[static_cast<std::size_t>(c)];
      if (list.empty() || list.back() != id) list.push_back(id);
    }
  }
  return index;
}

NearestSegment nearestSegment(const SegmentIndex* index, Vec3 point, double maxDistance,
                              bool use3D) {
  NearestSegment best{-1, 0, maxDistance};
  if (!index || index->segments.empty()) return best;
  // Squares above this bound cannot have a root below the best distance.
  double bound = maxDistance * maxDistance * (1 + 1e-12);
  auto consider = [&](std::int32_t s) {
    Projection p = project(index->segments[static_cast<std::size_t>(s)], point, use3D);
    if (p.squared > bound) return;
    double distance = std::sqrt(p.squared);
    if (distance < best.distance) {
      best = {s, p.t, distance};
      bound = distance * distance * (1 + 1e-12);
    }
  };
  if (!visitRings(*index, {point.x, point.y}, maxDistance, consider)) {
    for (std::size_t s = 0; s < index->segments.size(); ++s) consider(static_cast<std::int32_t>(s));
  }
  return best;
}

std::vector<RunSample> runSamples(const SegmentIndex* index, std::int64_t segment, double t,
                                  double spacing, double halfWindow) {
  std::vector<RunSample> out;
  if (!index || segment < 0 || segment >= static_cast<std::int64_t>(index->segments.size()) ||
      !(spacing > 1e-9)) {
    return out;
  }
  const std::vector<IndexSegment>& segments = index->segments;
  auto at = static_cast<std::size_t>(segment);
  double pos = t * segments[at].length + segments[at].along;
  std::int64_t run = segments[at].run;
  std::size_t s = at;
  while (s > 0 && segments[s - 1].run == run) --s;
  double k = std::max(1.0, std::ceil((pos - halfWindow) / spacing));
  double end = pos + halfWindow + 1e-9;
  for (double d = k * spacing; d <= end; k += 1, d = k * spacing) {
    while (s < segments.size() && segments[s].run == run &&
           segments[s].along + segments[s].length < d) {
      ++s;
    }
    if (s >= segments.size() || segments[s].run != run) break;
    const IndexSegment& seg = segments[s];
    double u = clampValue((d - seg.along) / seg.length, 0, 1);
    Vec3 step = seg.b - seg.a;
    out.push_back({d, seg.a + step * u, step * (1 / length(step))});
  }
  return out;
}

double clearanceToOtherPasses(const SegmentIndex* index, Vec2 point, std::int64_t run, double along,
                              double maxDistance) {
  if (!index || index->segments.empty()) return maxDistance;
  struct Candidate {
    std::int64_t run;
    double distance;
    double position;
  };
  // A segment met in several cells is noted each time; the copies change neither the entries
  // nor the result, and skipping a mark per segment keeps a query free of index-sized work.
  std::vector<Candidate> candidates;
  Vec3 query{point.x, point.y, 0};
  auto consider = [&](std::int32_t s) {
    const IndexSegment& seg = index->segments[static_cast<std::size_t>(s)];
    Projection p = project(seg, query, false);
    double distance = std::sqrt(p.squared);
    if (distance < maxDistance) {
      candidates.push_back({seg.run, distance, p.t * seg.length + seg.along});
    }
  };
  if (!visitRings(*index, point, maxDistance, consider)) {
    for (std::size_t s = 0; s < index->segments.size(); ++s) consider(static_cast<std::int32_t>(s));
  }
  std::vector<Candidate> samePlace{{run, 0, along}};
  for (const Candidate& c : candidates) {
    if (c.distance < 0.05) samePlace.push_back(c);
  }
  double result = maxDistance;
  for (const Candidate& c : candidates) {
    if (!(c.distance >= 0.05 && c.distance < result)) continue;
    bool same = std::any_of(samePlace.begin(), samePlace.end(), [&](const Candidate& e) {
      return e.run == c.run && std::abs(e.position - c.position) <= 1.5 * c.distance + 0.05;
    });
    if (!same) result = c.distance;
  }
  return result;
}

}  // namespace torlen
