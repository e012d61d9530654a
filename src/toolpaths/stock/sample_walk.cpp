#include "toolpaths/stock/sample_walk.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace torlen {
namespace {

// Sample counts up to here, and the products i N that locate the box on the walk, are exact.
constexpr double kMaxSamples = 4503599627370496.0;  // 2^52

double walkCount(Vec3 a, Vec3 b, double step) {
  return std::max(1.0, std::ceil(length(b - a) / step));
}

}  // namespace

bool clipSegmentToBox(Vec2 a, Vec2 b, const Rect& box, double& u0, double& u1) {
  u0 = 0;
  u1 = 1;
  const double start[2] = {a.x, a.y}, delta[2] = {b.x - a.x, b.y - a.y};
  const double lo[2] = {box.minX, box.minY}, hi[2] = {box.maxX, box.maxY};
  for (int k = 0; k < 2; ++k) {
    if (delta[k] == 0) {
      if (!(start[k] >= lo[k] && start[k] <= hi[k])) return false;
      continue;
    }
    double t0 = (lo[k] - start[k]) / delta[k], t1 = (hi[k] - start[k]) / delta[k];
    if (t0 > t1) std::swap(t0, t1);
    if (!(t0 <= t1)) return false;
    u0 = std::max(u0, t0);
    u1 = std::min(u1, t1);
  }
  return u0 <= u1;
}

SampleWalk sampleWalk(Vec3 a, Vec3 b, double step, const Rect& box) {
  SampleWalk walk{a, b, 1, 0, -1};
  double u0 = 0, u1 = 1;
  if (!clipSegmentToBox({a.x, a.y}, {b.x, b.y}, box, u0, u1)) return walk;
  double n = walkCount(a, b, step);
  if (!(n <= kMaxSamples)) {
    walk.from = a + u0 * (b - a);
    walk.to = a + u1 * (b - a);
    n = walkCount(walk.from, walk.to, step);
    // Only a box of no usable size or a step that is not a number leaves too many.
    if (!(n <= kMaxSamples)) return walk;
    u0 = 0;
    u1 = 1;
  }
  walk.count = static_cast<std::int64_t>(n);
  // One sample more on each side than the box needs, so rounding never loses one.
  walk.first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(u0 * n)) - 1);
  walk.last = std::min(walk.count, static_cast<std::int64_t>(std::ceil(u1 * n)) + 1);
  return walk;
}

}  // namespace torlen
