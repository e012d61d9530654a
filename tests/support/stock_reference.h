#pragma once

// The CPU's reference of material removal: float64 heights over a grid of cell centres, cut
// along straight segments with the tool's own shape (toolHeightAt), the least height over each
// cell found by golden section on the share of the move that reaches it, plus both ends of that
// share and the point closest to the cell. Exact for shapes whose height is convex along a
// straight move (flat, ball, V, tapered ball, radiused). Tools whose outline undercuts have a
// reference of their own below.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen::test {

struct ReferenceSegment {
  double x0, y0, z0, x1, y1, z1;
};

struct ReferenceGrid {
  std::int64_t cols = 0, rows = 0;
  double originX = 0, originY = 0, cell = 1;
  std::vector<double> z;  // row-major, the stock top where uncut
};

// The share [ta, tb] of a move that is not vertical within R of the point, if any.
struct MoveShare {
  double ta, tb;
};
inline std::optional<MoveShare> moveShare(const ReferenceSegment& s, double px, double py,
                                          double R) {
  double dx = s.x1 - s.x0, dy = s.y1 - s.y0, qx = px - s.x0, qy = py - s.y0;
  double L2 = dx * dx + dy * dy;
  double b = -2 * (qx * dx + qy * dy), c = qx * qx + qy * qy - R * R;
  double disc = b * b - 4 * L2 * c;
  if (disc < 0) return std::nullopt;
  double ta = std::max(0.0, (-b - std::sqrt(disc)) / (2 * L2));
  double tb = std::min(1.0, (-b + std::sqrt(disc)) / (2 * L2));
  if (ta > tb) return std::nullopt;
  return MoveShare{ta, tb};
}

inline double referenceLowest(const Tool& tool, double R, const ReferenceSegment& s, double px,
                              double py) {
  double dx = s.x1 - s.x0, dy = s.y1 - s.y0, dz = s.z1 - s.z0;
  double qx = px - s.x0, qy = py - s.y0;
  double L2 = dx * dx + dy * dy;
  auto f = [&](double t) {
    double cx = s.x0 + t * dx, cy = s.y0 + t * dy;
    return s.z0 + t * dz + toolHeightAt(tool, std::hypot(px - cx, py - cy));
  };
  if (L2 < 1e-24) {
    if (std::hypot(qx, qy) > R) return INFINITY;
    return std::min(f(0), f(1));
  }
  std::optional<MoveShare> share = moveShare(s, px, py, R);
  if (!share) return INFINITY;
  auto [ta, tb] = *share;
  double best = std::min(f(ta), f(tb));
  best = std::min(best, f(std::clamp((qx * dx + qy * dy) / L2, ta, tb)));
  const double gr = (std::sqrt(5.0) - 1) / 2;
  double lo = ta, hi = tb;
  double x1 = hi - gr * (hi - lo), x2 = lo + gr * (hi - lo), f1 = f(x1), f2 = f(x2);
  while (hi - lo > 1e-12) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - gr * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + gr * (hi - lo);
      f2 = f(x2);
    }
  }
  return std::min({best, f1, f2});
}

// Calls visit(i, j, px, py) for each cell whose centre may lie within reach of the segment.
template <typename Visit>
void forCellsNear(const ReferenceGrid& g, const ReferenceSegment& s, double reach, Visit&& visit) {
  auto i0 = std::max<std::int64_t>(
      0,
      static_cast<std::int64_t>(std::floor((std::min(s.x0, s.x1) - reach - g.originX) / g.cell)));
  auto i1 = std::min<std::int64_t>(
      g.cols - 1,
      static_cast<std::int64_t>(std::ceil((std::max(s.x0, s.x1) + reach - g.originX) / g.cell)));
  auto j0 = std::max<std::int64_t>(
      0,
      static_cast<std::int64_t>(std::floor((std::min(s.y0, s.y1) - reach - g.originY) / g.cell)));
  auto j1 = std::min<std::int64_t>(
      g.rows - 1,
      static_cast<std::int64_t>(std::ceil((std::max(s.y0, s.y1) + reach - g.originY) / g.cell)));
  for (std::int64_t j = j0; j <= j1; ++j)
    for (std::int64_t i = i0; i <= i1; ++i)
      visit(i, j, g.originX + (static_cast<double>(i) + 0.5) * g.cell,
            g.originY + (static_cast<double>(j) + 0.5) * g.cell);
}

// Cuts the grid along the segments with a tool of radius R (toolHeightAt beyond R is ignored).
inline void referenceCut(ReferenceGrid& g, const Tool& tool, double R,
                         const std::vector<ReferenceSegment>& segments) {
  for (const ReferenceSegment& s : segments)
    forCellsNear(g, s, R + g.cell, [&](std::int64_t i, std::int64_t j, double px, double py) {
      double z = referenceLowest(tool, R, s, px, py);
      double& cell = g.z[static_cast<std::size_t>(j * g.cols + i)];
      if (z < cell) cell = z;
    });
}

// The reference for tools whose outline undercuts, by the cut pass's rule for them and with the
// tool library's own outline. Within the cutting radius coreR the tool cuts with the part solid
// up into the shank (solidStartAt). Out to its whole radius fullR it cuts a plunge or a lift with
// its whole profile (the lowest solid, formHeightAt), and any other move with the whole profile
// too where the top of the lowest solid there (solidTopAt) reaches the stock's top. A height the
// outline lacks counts as fill. The least height over a cell is taken over 4000 points along the
// move, the ends of its share, the point nearest the cell, where the cell crosses the 64 sample
// circles of either profile and where a lower part comes to reach the top.
struct UndercutReference {
  const Tool* tool = nullptr;
  double coreR = 0, fullR = 0, fill = 0, zTop = 0;
  std::vector<double> tops;  // the distinct tops of lower parts, where a move's reach changes
  // Bounds of the cut pass's 64 samples of each profile: bias -1 (+1) takes on each wall (a
  // radius range between two samples where the profile steps) the lower (higher) of its two
  // samples, and for the reach of lower parts the highest (lowest) top of the two samples about
  // each radius and the radius itself; bias 0 the outline itself.
  int bias = 0;
  std::vector<std::pair<double, double>> coreWalls, fullWalls;
};

// The cutting radius and whole radius by the cut pass's rule for a grid of the given cell.
inline UndercutReference undercutReference(const Tool& tool, double cell, double zTop) {
  UndercutReference u;
  u.tool = &tool;
  u.zTop = zTop;
  double R = toolRadius(tool);
  if (!(R > 0)) R = 0.5;
  for (int i = 0; i <= 256; ++i)
    if (std::isfinite(solidStartAt(tool, i * R / 256))) u.coreR = i * R / 256;
  u.coreR = std::max(u.coreR, cell / 2);
  u.fullR = R;
  u.fill = std::max(profileHeight(tool), 0.01);
  double widest = profileMaxRadius(tool);
  for (int l = 0; l < kOutlineLevels; ++l) {
    double top = solidTopAt(tool, l * widest / (kOutlineLevels - 1));
    if (std::isfinite(top) && top < kOutlineIntoShank &&
        std::find(u.tops.begin(), u.tops.end(), top) == u.tops.end())
      u.tops.push_back(top);
  }
  return u;
}

// f(d), or on a wall with bias set the lower or higher of f at the wall's ends.
template <typename F>
double undercutBiased(const UndercutReference& u, std::span<const std::pair<double, double>> walls,
                      double d, F&& f) {
  if (u.bias != 0)
    for (auto [a, b] : walls)
      if (d >= a && d <= b) return u.bias < 0 ? std::min(f(a), f(b)) : std::max(f(a), f(b));
  return f(d);
}

inline double undercutCore(const UndercutReference& u, double d) {
  return undercutBiased(u, u.coreWalls, std::min(d, u.coreR), [&](double r) {
    double v = solidStartAt(*u.tool, r);
    return std::isfinite(v) ? v : u.fill;
  });
}

inline double undercutFull(const UndercutReference& u, double d) {
  return undercutBiased(u, u.fullWalls, std::min(d, u.fullR), [&](double r) {
    double v = formHeightAt(*u.tool, r);
    return std::isfinite(v) ? v : u.fill;
  });
}

// The top of the lowest part at d: 1e6 where it goes on into the shank, -1e30 where none.
inline double undercutTop(const UndercutReference& u, double d) {
  auto top = [&](double r) {
    double v = solidTopAt(*u.tool, r);
    return v >= kOutlineIntoShank ? 1e6 : (std::isfinite(v) ? v : -1e30);
  };
  if (u.bias == 0) return top(d);
  double step = u.fullR / 63;
  double i = std::clamp(std::floor(d / step), 0.0, 62.0);
  auto pick = [&](double a, double b) { return u.bias < 0 ? std::max(a, b) : std::min(a, b); };
  return pick(top(d), pick(top(i * step), top((i + 1) * step)));
}

// The tool's surface above its tip at distance d with the tip at z; slack widens the reach test.
inline double undercutRise(const UndercutReference& u, double d, double z, bool vertical,
                           double slack = 0) {
  if (u.fullR <= 0) return undercutCore(u, d);
  if (vertical) return undercutFull(u, d);
  bool reaches = z + undercutTop(u, d) >= u.zTop - 0.001 - slack;
  if (d > u.coreR) return reaches ? undercutFull(u, d) : INFINITY;
  double core = undercutCore(u, d);
  return reaches ? std::min(core, undercutFull(u, d)) : core;
}

inline double undercutLowest(const UndercutReference& u, const ReferenceSegment& s, double px,
                             double py) {
  double dx = s.x1 - s.x0, dy = s.y1 - s.y0, dz = s.z1 - s.z0;
  double qx = px - s.x0, qy = py - s.y0;
  double L2 = dx * dx + dy * dy;
  bool vertical = L2 < 1e-24;
  // A move whose lower parts can nowhere reach the top cuts only within the cutting radius.
  double highestTop = u.tops.empty() ? -INFINITY : *std::max_element(u.tops.begin(), u.tops.end());
  bool wide = vertical || std::max(s.z0, s.z1) + highestTop >= u.zTop - 0.001;
  double R = u.fullR > 0 && wide ? u.fullR : u.coreR;
  auto f = [&](double t, double slack = 0) {
    double z = s.z0 + t * dz;
    return z +
           undercutRise(u, std::hypot(px - s.x0 - t * dx, py - s.y0 - t * dy), z, vertical, slack);
  };
  if (vertical) return std::hypot(qx, qy) > R ? INFINITY : std::min(f(0), f(1));
  std::optional<MoveShare> share = moveShare(s, px, py, R);
  if (!share) return INFINITY;
  auto [ta, tb] = *share;
  double tf = (qx * dx + qy * dy) / L2, cross = qx * dy - qy * dx, h2 = cross * cross / L2;
  double best = std::min({f(ta), f(tb), f(std::clamp(tf, ta, tb))});
  // The rise is never negative: a point whose tip is no lower than the best cannot cut lower.
  for (auto k = static_cast<int>(std::ceil(ta * 4000)); k <= tb * 4000; ++k)
    if (s.z0 + k / 4000.0 * dz < best) best = std::min(best, f(k / 4000.0));
  for (double radius : {u.coreR, u.fullR})
    for (int i = 1; radius > 0 && i <= 63; ++i) {
      double r = i * radius / 63, w2 = (r * r - h2) / L2;
      if (w2 < 0) continue;
      for (double t : {tf - std::sqrt(w2), tf + std::sqrt(w2)})
        if (t >= ta && t <= tb) best = std::min(best, f(t));
    }
  if (u.fullR > 0 && dz != 0)
    for (double top : u.tops) {
      double t = (u.zTop - 0.001 - top - s.z0) / dz;
      if (t >= ta && t <= tb) best = std::min(best, f(t, 1e-9));
    }
  return best;
}

}  // namespace torlen::test
