/*
 * Splits a cut into the depths of its passes, and orders points nearest first. Depths grow
 * downwards, so bottom is the larger number. passDepths chooses between depths set by hand, a step
 * (depthLevels) and a count (evenLevels), and can set aside a thin last pass. Counts go through
 * checkedCount before they size a list or a loop.
 */
#include "toolpaths/generators/pass_depths.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"

namespace torlen {
namespace {

void requireNumber(double v, std::string_view what) {
  if (std::isnan(v)) throw ValueError(std::string(what) + ": not a number");
}

std::int64_t levelCount(double value) {
  return checkedCount(value, kMaxPassLevels, "Pass depth", "passes");
}

}  // namespace

std::int64_t checkedCount(double value, std::int64_t limit, std::string_view what,
                          std::string_view unit) {
  requireNumber(value, what);
  // Compared as a double before the cast, so infinity is refused as well. The cast drops
  // fractions, 2.9 becoming 2, so callers round first.
  if (value > static_cast<double>(limit))
    throw ValueError(std::string(what) + ": more than " + std::to_string(limit) + " " +
                     std::string(unit));
  return value > 0 ? static_cast<std::int64_t>(value) : 0;
}

std::vector<int> nearestOrder(std::span<const Vec2> points, Vec2 start) {
  std::vector<int> order;
  order.reserve(points.size());
  std::vector<char> visited(points.size(), 0);
  Vec2 at = start;
  // Each step measures from the point chosen last, not from start: from 0, points at 5, 1 and -2
  // on a line give the order 1, 2, 0. The time grows with the square of the number of points.
  for (std::size_t step = 0; step < points.size(); ++step) {
    int best = -1;
    double bestD = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (visited[i]) continue;
      double d = lengthSquared(points[i] - at);
      // The test for best < 0 accepts the first unvisited point whatever its distance, so best is
      // a valid index afterwards.
      if (best < 0 || d < bestD) best = static_cast<int>(i), bestD = d;
    }
    visited[best] = 1;
    order.push_back(best);
    at = points[best];
  }
  return order;
}

std::vector<double> depthLevels(double top, double bottom, double step) {
  requireNumber(top, "Start depth");
  requireNumber(bottom, "Cut depth");
  requireNumber(step, "Pass depth");
  double span = bottom - top;
  if (span <= 1e-9) return {bottom};
  double s = step > 0 ? step : span;
  // A span of 10 with step 3 gives 4 passes of 2.5. The 1e-9 keeps rounding from adding a pass
  // when the step divides the span exactly.
  std::int64_t n = std::max<std::int64_t>(1, levelCount(std::ceil(span / s - 1e-9)));
  std::vector<double> levels;
  levels.reserve(n);
  for (std::int64_t i = 1; i <= n; ++i) levels.push_back(top + i * span / n);
  return levels;
}

std::vector<double> evenLevels(double top, double bottom, std::int64_t count) {
  if (count < 2) return {bottom};
  checkedCount(static_cast<double>(count), kMaxPassLevels, "Number of passes", "passes");
  std::vector<double> levels;
  levels.reserve(count);
  for (std::int64_t i = 1; i <= count; ++i) levels.push_back(top + i * (bottom - top) / count);
  return levels;
}

std::vector<double> passDepths(double a, double b, double c, const PassPlan& plan) {
  requireNumber(a, "Start depth");
  requireNumber(b, "Cut depth");
  if (b - a <= 1e-9) return {b};
  if (plan.mode >= pmByHand) {
    std::vector<double> inner;
    // Depths at or beyond either end are dropped, because b is added once below. From 0 to 10, the
    // entries 5, 2, 5 and 12 become 2, 5, 10.
    for (double d : plan.depths)
      if (d > a + 1e-4 && d < b - 1e-4) inner.push_back(d);
    std::sort(inner.begin(), inner.end());
    std::vector<double> levels;
    for (double d : inner)
      if (levels.empty() || d > levels.back() + 1e-4) levels.push_back(d);
    // The limit is tested with >= because b still has to be added.
    if (static_cast<std::int64_t>(levels.size()) >= kMaxPassLevels)
      throw ValueError("Pass depths: more than 10000 passes");
    levels.push_back(b);
    return levels;
  }
  double e = plan.lastPass;
  // A last pass of zero, or one as thick as the whole cut, is ignored.
  bool thin = e > 1e-9 && e < (b - a) - 1e-9;
  if (plan.mode == pmFromPassDepth) {
    if (!thin) return depthLevels(a, b, c);
    // From 0 to 10 with a last pass of 1 and step 3, the levels are 3, 6, 9 and then 10.
    std::vector<double> levels = depthLevels(a, b - e, c);
    levels.push_back(b);
    return levels;
  }
  if (!thin) return evenLevels(a, b, plan.count);
  std::int64_t f = plan.count;
  // The count includes the last pass, so f - 1 passes share the rest; returning here for 1 avoids
  // dividing by zero.
  if (f <= 1) return {b};
  checkedCount(static_cast<double>(f), kMaxPassLevels, "Number of passes", "passes");
  std::vector<double> levels;
  for (std::int64_t i = 1; i <= f - 1; ++i) levels.push_back(a + i * (b - e - a) / (f - 1));
  levels.push_back(b);
  return levels;
}

}  // namespace torlen
