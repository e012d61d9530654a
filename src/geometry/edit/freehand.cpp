/*
 * Turns pointer positions into a fitted path while they arrive. beginStroke resets the stroke and
 * fixes its fit settings; addStrokePoint then stores each accepted raw point, refits the live tail
 * and, once the tail grows too long, moves its front into the frozen part. strokePath joins the
 * two parts at commitPoint for display. finishStroke normally fits the whole raw stroke afresh,
 * falls back on frozen part plus tail for very long strokes, and leaves the stroke idle.
 */
#include "geometry/edit/freehand.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/edit/join_cut.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Refits of the tail are bounded: at most 4 fitted segments (2 stay live) or
// 600 raw points wait before they are frozen.
constexpr int kMostTailSegments = 4;
constexpr std::int64_t kMostTailPoints = 600;

// Rebuilds the tail from commitPoint and the raw points after commitIndex. Starting at commitPoint
// and not at the raw point it came from keeps the tail attached to the frozen part. With no raw
// points left, the tail is a single vertex.
void refit(FreehandStroke& stroke) {
  Path poly = newPath(false);
  addVertex(poly, stroke.commitPoint);
  for (std::size_t i = static_cast<std::size_t>(stroke.commitIndex) + 1; i < stroke.points.size();
       ++i) {
    addVertex(poly, stroke.points[i]);
  }
  stroke.tail = segmentCount(poly) >= 1 ? fitCurves(poly, stroke.fit) : std::move(poly);
}

// Freezes all but the last `live` segments of the tail.
void commit(FreehandStroke& stroke, int live) {
  // With 5 tail segments and live = 2, n is 3: vertices 0 to 3 are frozen and vertex 3 becomes the
  // new commitPoint.
  const int n = segmentCount(stroke.tail) - live;
  if (n <= 0) return;
  const auto& tail = stroke.tail.verts;
  auto& frozen = stroke.committed.verts;
  if (frozen.empty()) {
    frozen.push_back(tail[0]);
  } else {
    // The frozen part ends in a plain vertex at the same point; tail[0] replaces it because it
    // carries the shape of the segment that leaves there.
    frozen.back() = tail[0];
  }
  frozen.insert(frozen.end(), tail.begin() + 1, tail.begin() + n + 1);
  // This vertex was copied with the shape of segment n, which stays live, so it is made a plain
  // end.
  frozen.back().kind = skLine;
  stroke.commitPoint = tail[n].p;
  // The nearest raw point from the current commit index on, the first on a tie.
  double best = std::numeric_limits<double>::infinity();
  // The search starts at the current index, so commitIndex never moves back and frozen points do
  // not return to the tail.
  std::int64_t bestIndex = stroke.commitIndex;
  for (auto i = static_cast<std::size_t>(stroke.commitIndex); i < stroke.points.size(); ++i) {
    double d = lengthSquared(stroke.points[i] - stroke.commitPoint);
    if (d < best) {
      best = d;
      bestIndex = static_cast<std::int64_t>(i);
    }
  }
  stroke.commitIndex = bestIndex;
  // Must come last: it replaces the tail that the reference above still reads.
  refit(stroke);
}

}  // namespace

FreehandSettings defaultFreehandSettings() { return {}; }

double freehandToleranceFactor(const FreehandSettings& settings) {
  // Smoothing 0 gives 0.5, 50 gives 3.25 and 100 gives 6.
  return 0.5 + 5.5 * clampValue(settings.smoothing, 0, 100) / 100;
}

FitSettings freehandFitSettings(const FreehandSettings& settings, double tolerance) {
  double s = clampValue(settings.smoothing, 0, 100);
  FitSettings fit;
  fit.fit = settings.fit;
  fit.tolerance = freehandToleranceFactor(settings) * tolerance;
  // At smoothing 50 the bracket is 3, so a tolerance of 0.1 gives 15; a tolerance of 1 would give
  // 150 and is capped at 100.
  fit.smoothing = clampValue(50 * tolerance * (1 + 0.04 * s), 0, 100);
  fit.keepCorners = settings.keepCorners;
  fit.cornerAngle = settings.cornerAngle;
  return fit;
}

void beginStroke(FreehandStroke& stroke, Vec2 p, double tolerance,
                 const FreehandSettings& settings) {
  stroke = FreehandStroke{};
  stroke.points = {p};
  // A NaN tolerance fails the comparison and becomes 1e-9 too.
  stroke.tolerance = tolerance >= 1e-9 ? tolerance : 1e-9;
  stroke.committed = newPath(false);
  stroke.commitIndex = 0;
  stroke.commitPoint = p;
  stroke.fit = freehandFitSettings(settings, stroke.tolerance);
  stroke.tail = newPath(false);
  addVertex(stroke.tail, p);
}

void addStrokePoint(FreehandStroke& stroke, Vec2 p) {
  if (stroke.points.empty()) return;
  // Written so that a NaN position is dropped too.
  if (!(length(p - stroke.points.back()) >= stroke.tolerance)) return;
  stroke.points.push_back(p);
  refit(stroke);
  if (segmentCount(stroke.tail) > kMostTailSegments) {
    commit(stroke, 2);
  } else if (static_cast<std::int64_t>(stroke.points.size()) - stroke.commitIndex >
             kMostTailPoints) {
    // A tail fitted by one segment (a long straight or gently curved run)
    // would otherwise never freeze and every move would refit all of it: the
    // segment is halved, which keeps its shape, and the first half frozen.
    if (segmentCount(stroke.tail) == 1) splitSegmentAt(stroke.tail, 0, 0.5);
    // One segment must stay live, so this freezes something only if the tail has at least two; the
    // halving above ensures that.
    commit(stroke, 1);
  }
}

bool strokeStarted(const FreehandStroke& stroke) { return !stroke.points.empty(); }

bool strokeWouldClose(const FreehandStroke& stroke, Vec2 p) {
  if (stroke.points.size() <= 2) return false;
  const Vec2 start = stroke.points[0];
  // Negated so that a NaN position does not count as close.
  if (!(length(p - start) <= 10 * stroke.tolerance)) return false;
  return std::any_of(stroke.points.begin(), stroke.points.end(),
                     [&](Vec2 q) { return length(q - start) > 25 * stroke.tolerance; });
}

Path strokePath(const FreehandStroke& stroke) {
  if (stroke.committed.verts.empty()) return stroke.tail;
  Path out = stroke.committed;
  if (stroke.tail.verts.empty()) return out;
  out.verts.back() = stroke.tail.verts[0];
  out.verts.insert(out.verts.end(), stroke.tail.verts.begin() + 1, stroke.tail.verts.end());
  return out;
}

Path finishStroke(FreehandStroke& stroke, Vec2 p, bool close) {
  if (stroke.points.empty()) return newPath(false);
  const double tol = stroke.tolerance;
  if (length(p - stroke.points.back()) > 1e-9) {
    // A release closer than one tolerance moves the last point instead of adding a tiny step; a
    // lone start point is kept.
    if (stroke.points.size() > 1 && length(p - stroke.points.back()) < tol) {
      stroke.points.back() = p;
    } else {
      stroke.points.push_back(p);
    }
  }
  Polyline points = stroke.points;
  if (close) {
    // Points that crowd the start are dropped, as the closing segment covers that gap; at least 3
    // points stay.
    while (points.size() > 3 && length(points.back() - points.front()) < 2 * tol) {
      points.pop_back();
    }
  }
  Path out = newPath(false);
  if (points.size() >= 2) {
    Path q = pathFromPoints(points, close);
    double total = pathLength(q);
    if (total < 2 * tol) {
      // A click without a real stroke.
    } else if (total / std::max(stroke.fit.tolerance, 1e-9) <= 4000) {
      out = fitCurves(q, stroke.fit);
    } else {
      // The release point may have changed the raw points since the last fit, so the tail is
      // fitted once more before use.
      refit(stroke);
      out = strokePath(stroke);
      // Without its last vertex the closed path's final segment runs to the first vertex, which
      // closes the gap. More than 2 vertices are needed so that at least 2 remain.
      if (close && out.verts.size() > 2) {
        out.verts.pop_back();
        out.closed = true;
      }
    }
  }
  stroke = FreehandStroke{};
  return out;
}

SegmentKinds segmentKindCounts(const Path& path) {
  SegmentKinds counts;
  // Counts segments, not vertices, so the end vertex of an open path is left out.
  const int n = segmentCount(path);
  for (int i = 0; i < n; ++i) {
    switch (path.verts[i].kind) {
      case skLine:
        ++counts.lines;
        break;
      case skArc:
        ++counts.arcs;
        break;
      default:
        ++counts.curves;
        break;
    }
  }
  return counts;
}

}  // namespace torlen
