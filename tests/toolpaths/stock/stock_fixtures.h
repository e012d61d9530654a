#pragma once

// Shared by the stock tests: tools of every kind the model meets, and a brute-force stamp that
// looks at every cell of the grid.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "relief/relief.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"

namespace torlen::test {

struct StockTool {
  const char* what;
  ToolPtr tool;  // none for a profile made by hand
};

inline ToolPtr stockShapedTool(ToolKind kind, double diameter, double angle, double tip,
                               double corner) {
  ToolPtr t = newTool("Tool", kind, diameter);
  t->includedAngle = angle;
  t->tipDiameter = tip;
  t->cornerRadius = corner;
  return t;
}

inline ToolPtr stockFormTool(const std::vector<Vec2>& points) {
  ToolPtr t = newTool("Form", tkFormTool, 6);
  setProfile(*t, points);
  return t;
}

// Flat, ball, V, radiused and tapered tools, a form tool and an undercut T-slot cutter.
inline std::vector<StockTool> stockTools() {
  return {
      {"end mill", stockShapedTool(tkEndMill, 6, 90, 0, 0)},
      {"ball nose", stockShapedTool(tkBallNose, 6, 90, 0, 0)},
      {"V-bit", stockShapedTool(tkVBit, 6, 90, 0.4, 0)},
      {"radiused", stockShapedTool(tkRadiusedEndMill, 5, 90, 0, 1)},
      {"tapered ball", stockShapedTool(tkTaperedBallNose, 6, 20, 1, 0)},
      {"form", stockFormTool({{0, 0}, {1.5, 0.2}, {2.5, 1}, {3, 2.5}})},
      {"T-slot form", stockFormTool(formProfile(fpTSlot, 6, 2, 3, 0))},
  };
}

// A profile whose surface falls again outwards, as no tool of the library has one: a hollow
// ground cutter with its rim below its middle, and no surface past 2.8 mm.
inline std::vector<double> hollowProfile(double step) {
  std::vector<double> profile;
  for (double r = 0; r <= 3 + 1e-9; r += step)
    profile.push_back(r > 2.8 ? INFINITY : 0.6 - 0.5 * std::sin(r / 2.8 * 3.14159));
  return profile;
}

// The cells from lo to hi along one axis of the grid, a cell more on each side.
struct BruteSpan {
  std::int64_t first, last;
};
inline BruteSpan bruteSpan(double lo, double hi, double origin, double cell, std::int64_t count) {
  double a = std::max(std::floor((lo - origin) / cell) - 1, 0.0);
  double b = std::min(std::ceil((hi - origin) / cell) + 1, static_cast<double>(count - 1));
  if (!(a <= b)) return {0, -1};
  return {static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)};
}

// The grid's float32 cells lowered by a tool of the profile (heights at radii k step) with its tip
// at p: every cell whose centre lies within n step, at k = ceil(distance / step).
inline void bruteStampDisc(HeightGrid& g, const std::vector<double>& profile, double step, Vec3 p) {
  const auto n = static_cast<double>(profile.size() - 1);
  const double reach = n * step;
  BruteSpan rows = bruteSpan(p.y - reach, p.y + reach, g.oy, g.cell, g.h);
  BruteSpan cols = bruteSpan(p.x - reach, p.x + reach, g.ox, g.cell, g.w);
  for (std::int64_t j = rows.first; j <= rows.last; ++j) {
    double yc = g.oy + (static_cast<double>(j) + 0.5) * g.cell, dy = yc - p.y;
    for (std::int64_t i = cols.first; i <= cols.last; ++i) {
      double ex = g.ox + (static_cast<double>(i) + 0.5) * g.cell - p.x;
      double d = std::sqrt(ex * ex + dy * dy);
      double k = std::ceil(d / step);
      if (!(d <= n * step) || !(k <= n) || std::isinf(profile[static_cast<std::size_t>(k)]))
        continue;
      float& v = g.data[static_cast<std::size_t>(j * g.w + i)];
      v = std::min(v, static_cast<float>(profile[static_cast<std::size_t>(k)] + p.z));
    }
  }
}

// A level move with the exact distance of every cell centre to the segment.
inline void bruteStampLevel(HeightGrid& g, const std::vector<double>& profile, double step, Vec3 a,
                            Vec3 b) {
  const auto n = static_cast<double>(profile.size() - 1);
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double reach = n * step;
  BruteSpan rows =
      bruteSpan(std::min(a.y, b.y) - reach, std::max(a.y, b.y) + reach, g.oy, g.cell, g.h);
  BruteSpan cols =
      bruteSpan(std::min(a.x, b.x) - reach, std::max(a.x, b.x) + reach, g.ox, g.cell, g.w);
  for (std::int64_t j = rows.first; j <= rows.last; ++j) {
    double yc = g.oy + (static_cast<double>(j) + 0.5) * g.cell;
    for (std::int64_t i = cols.first; i <= cols.last; ++i) {
      double xc = g.ox + (static_cast<double>(i) + 0.5) * g.cell;
      double u =
          len2 > 1e-18 ? std::clamp(((xc - a.x) * dx + (yc - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      double ex = xc - (a.x + u * dx), ey = yc - (a.y + u * dy);
      double d = std::sqrt(ex * ex + ey * ey);
      double k = std::ceil(d / step);
      if (!(d <= n * step) || !(k <= n) || std::isinf(profile[static_cast<std::size_t>(k)]))
        continue;
      float& v = g.data[static_cast<std::size_t>(j * g.w + i)];
      v = std::min(v, static_cast<float>(profile[static_cast<std::size_t>(k)] + a.z));
    }
  }
}

// Discs at a + (s / N)(b - a), s = 0..N, N = max(1, ceil(|b - a| / (cell / 2))).
inline void bruteStampDiscs(HeightGrid& g, const std::vector<double>& profile, double step, Vec3 a,
                            Vec3 b) {
  double n = std::max(1.0, std::ceil(length(b - a) / (g.cell / 2)));
  for (double s = 0; s <= n; ++s) bruteStampDisc(g, profile, step, a + (s / n) * (b - a));
}

// Either brute force, by the path the model takes for the move.
inline void bruteStamp(HeightGrid& g, const std::vector<double>& profile, double step, Vec3 a,
                       Vec3 b) {
  bool monotone = true;
  for (std::size_t i = 1; i < profile.size(); ++i)
    monotone = monotone && !(profile[i - 1] > profile[i]);
  if (std::abs(a.z - b.z) < 1e-9 && monotone)
    bruteStampLevel(g, profile, step, a, b);
  else
    bruteStampDiscs(g, profile, step, a, b);
}

}  // namespace torlen::test
