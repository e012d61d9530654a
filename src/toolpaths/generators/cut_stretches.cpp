/*
 * Cuts stretches out of a polyline that carries one height per point and turns them into
 * descending feeds. pathSlice collects the points between two distances, rampAlong feeds through
 * them while interpolating the depth, and zigzagRamp runs rampAlong back and forth over one
 * stretch. Slices leave out their starting point, so the tool must already stand at distance s
 * when a ramp begins.
 */
#include "toolpaths/generators/cut_stretches.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/pass_depths.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {

Vec2 pointAtLoopLength(const Polyline& points, double distance, bool closed) {
  return pointAtLength(points, distance, closed).point;
}

CutPrefix pathPrefix(const Polyline& points, const std::vector<double>& heights, double x) {
  CutPrefix out;
  std::size_t n = points.size();
  if (n < 2) return out;
  double walked = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Stops here only when x is about zero or negative, which gives an empty prefix; a longer walk
    // ends at the break further down.
    if (walked >= x - 1e-9) break;
    // The index wraps, so the last segment leads back to the first point; an x beyond the
    // perimeter ends there after one lap.
    std::size_t j = (i + 1) % n;
    Vec2 a = points[i], b = points[j];
    double len = length(b - a);
    // Two points at the same place form a vertical step, kept only if the height changes. It has
    // no XY direction, so the one from the segment before stays, and the division by len is
    // avoided.
    if (len < 1e-12) {
      double last = out.heights.empty() ? heights[0] : out.heights.back();
      if (std::abs(heights[j] - last) > 1e-9) {
        out.points.push_back(b);
        out.heights.push_back(heights[j]);
      }
      continue;
    }
    out.direction = (b - a) / len;
    if (walked + len >= x - 1e-9) {
      // With 8 walked, a segment of 4 and x = 10, f is 0.5: the prefix ends mid-segment at the
      // mean of both heights.
      double f = std::clamp((x - walked) / len, 0.0, 1.0);
      out.points.push_back(a + f * (b - a));
      out.heights.push_back(heights[i] + f * (heights[j] - heights[i]));
      break;
    }
    walked += len;
    out.points.push_back(b);
    out.heights.push_back(heights[j]);
  }
  return out;
}

std::vector<SlicePoint> pathSlice(const Polyline& points, const std::vector<double>& heights,
                                  bool closed, double s, double e) {
  std::size_t n = points.size();
  std::vector<SlicePoint> out;
  if (n == 0) return out;
  std::vector<double> cum(n + 1, 0.0);
  for (std::size_t i = 1; i < n; ++i) cum[i] = cum[i - 1] + length(points[i] - points[i - 1]);
  double total = closed ? cum[n - 1] + length(points[0] - points[n - 1]) : cum[n - 1];
  cum[n] = total;
  if (total < 1e-12) return out;
  double lo = std::min(s, e), hi = std::max(s, e);
  std::int64_t k0 = 0, k1 = 0;
  if (closed) {
    // Laps are numbered from the first point and may be negative: with a length of 100, distances
    // 50 to 250 touch laps 0 to 2, and -20 lies on lap -1. The count is checked before it becomes
    // an integer, which bounds the loop below.
    k0 = static_cast<std::int64_t>(std::floor(lo / total));
    k1 = checkedCount(std::floor(hi / total) - k0, kMaxPassLevels, "Ramp distance", "laps") + k0;
  }
  for (std::int64_t k = k0; k <= k1; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      double d = k * total + cum[i];
      // Strict bounds leave out both ends: the tool stands at s already, and the point at e is
      // added once at the end.
      if (d > lo + 1e-9 && d < hi - 1e-9) out.push_back({points[i].x, points[i].y, heights[i], d});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const SlicePoint& a, const SlicePoint& b) { return a.distance < b.distance; });
  if (e < s) std::reverse(out.begin(), out.end());
  // Until here the distances count from the cut's first point; now they grow from 0 at s in either
  // direction.
  for (SlicePoint& p : out) p.distance = std::abs(p.distance - s);
  // The end point on its segment.
  double at = closed ? e - std::floor(e / total) * total : std::clamp(e, 0.0, total);
  std::size_t segments = closed ? n : n - 1;
  // Finds the first cumulative length beyond the position; the segment before it holds the point.
  // The clamp below keeps a position equal to the full length on the last segment.
  std::size_t seg = std::upper_bound(cum.begin(), cum.begin() + segments + 1, at) - cum.begin();
  seg = std::clamp<std::size_t>(seg, 1, segments) - 1;
  std::size_t j = (seg + 1) % n;
  double len = cum[seg + 1] - cum[seg];
  double f = len > 1e-12 ? std::clamp((at - cum[seg]) / len, 0.0, 1.0) : 0.0;
  Vec2 p = points[seg] + f * (points[j] - points[seg]);
  SlicePoint end{p.x, p.y, heights[seg] + f * (heights[j] - heights[seg]), std::abs(e - s)};
  out.push_back(end);
  return out;
}

void rampAlong(Toolpath& toolpath, const Polyline& points, const std::vector<double>& heights,
               bool closed, double s, double e, double z0, double z1) {
  // Keeps the division defined when s equals e; the single slice point then has distance 0 and
  // gets z0.
  double span = std::max(std::abs(e - s), 1e-12);
  // The higher of ramp and cut wins: halfway from 0 to -4 the ramp is at -2, but a point whose own
  // height is -1 is fed at -1.
  for (const SlicePoint& p : pathSlice(points, heights, closed, s, e))
    addFeed(toolpath, p.x, p.y, std::max(p.z, z0 + p.distance / span * (z1 - z0)), 0);
}

void zigzagRamp(Toolpath& toolpath, const Polyline& points, const std::vector<double>& heights,
                bool closed, double s, double length, double zTop, double zBottom) {
  double drop = zTop - zBottom;
  // A drop of 3 gives two legs of 1.5, while a drop of 0.1 or less gives one. The outer maximum
  // keeps one leg even for no drop, so n can divide below.
  std::int64_t n = std::max<std::int64_t>(
      1, checkedCount(std::ceil(drop / std::max(drop / 2, 0.1)), 2, "Ramp depth", "legs"));
  for (std::int64_t k = 0; k < n; ++k) {
    double from = zTop - k * drop / n, to = zTop - (k + 1) * drop / n;
    if (k % 2 == 0)
      rampAlong(toolpath, points, heights, closed, s, s + length, from, to);
    else
      rampAlong(toolpath, points, heights, closed, s + length, s, from, to);
  }
  // A single leg ends at s + length, so a level pass at zBottom returns to s along the slope just
  // cut. Two legs already end at s.
  if (n % 2 == 1) rampAlong(toolpath, points, heights, closed, s + length, s, zBottom, zBottom);
}

}  // namespace torlen
