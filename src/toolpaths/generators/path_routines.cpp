/*
 * Answers small geometric questions: where a distance along a path falls, how deep a ramped flute
 * runs, how sharply a ring turns. measurePath builds a table of running lengths, and
 * pointAtDistance searches it and relies on its size, so the two must change together. The other
 * functions stand alone and keep no state.
 */
#include "toolpaths/generators/path_routines.h"

#include <algorithm>
#include <cmath>

namespace torlen {

MeasuredPath measurePath(std::vector<Vec3> points, bool closed) {
  MeasuredPath out;
  out.closed = closed;
  out.cumulative.reserve(points.size() + 1);
  double s = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Only x and y count: a straight plunge adds no length, so distances are measured in plan.
    if (i > 0) s += length(Vec2{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y});
    out.cumulative.push_back(s);
  }
  if (closed && points.size() > 1) {
    s += length(Vec2{points.front().x - points.back().x, points.front().y - points.back().y});
    out.cumulative.push_back(s);
  }
  out.length = s;
  out.points = std::move(points);
  return out;
}

Vec3 pointAtDistance(double s, const MeasuredPath& path) {
  const auto& pts = path.points;
  if (pts.empty()) return {};
  if (pts.size() == 1 || path.length <= 0) return pts.front();
  double len = path.length;
  // floor wraps negative distances as well: with len 10, s = -3 becomes -3 + 10 = 7.
  s = path.closed ? s - len * std::floor(s / len) : std::clamp(s, 0.0, len);
  // An open path of n points gives n - 1 segments, a closed one n, the last leading back to the
  // first point.
  std::size_t segments = path.cumulative.size() - 1;
  std::size_t seg = segments - 1;
  for (std::size_t i = 0; i < segments; ++i)
    if (path.cumulative[i + 1] >= s) {
      seg = i;
      break;
    }
  Vec3 a = pts[seg], b = pts[(seg + 1) % pts.size()];
  double span = path.cumulative[seg + 1] - path.cumulative[seg];
  double t = span < 1e-12 ? 0 : std::clamp((s - path.cumulative[seg]) / span, 0.0, 1.0);
  return a + t * (b - a);
}

double flutingDepthFactor(double s, const FluteRamp& ramp) {
  double f = 1;
  if (ramp.rampIn > 1e-9 && s < ramp.rampIn) f = std::min(s / ramp.rampIn, 1.0);
  // Where the ramps overlap the shallower one wins: length 10, rampIn 4, rampOut 8 at s = 3 gives
  // min(0.75, 0.875) = 0.75.
  if (ramp.rampOut > 1e-9 && s > ramp.length - ramp.rampOut)
    f = std::min(f, (ramp.length - s) / ramp.rampOut);
  if (!ramp.smooth) return f;
  f = std::clamp(f, 0.0, 1.0);
  return f * f * (3 - 2 * f);
}

double edgeLength(const Polyline& ring, int i) {
  int n = static_cast<int>(ring.size());
  return length(ring[(i + 1) % n] - ring[i]);
}

double turnSine(const Polyline& ring, int i) {
  int n = static_cast<int>(ring.size());
  auto unit = [](Vec2 v) { return length(v) <= 1e-9 ? Vec2{} : v / length(v); };
  Vec2 in = unit(ring[i] - ring[(i - 1 + n) % n]);
  Vec2 out = unit(ring[(i + 1) % n] - ring[i]);
  return std::abs(cross(in, out));
}

bool nearRectTest(Vec2 p, const RectReach& ctx) {
  if (!ctx.enabled) return false;
  double dx = std::max({ctx.rect.minX - p.x, 0.0, p.x - ctx.rect.maxX});
  double dy = std::max({ctx.rect.minY - p.y, 0.0, p.y - ctx.rect.maxY});
  return std::hypot(dx, dy) < ctx.reach - 1e-6;
}

double levelZ(int i, double z0, double startDepth, const std::vector<double>& depths) {
  return i == 0 ? z0 - startDepth + 0.5 : z0 - depths[i - 1];
}

}  // namespace torlen
