/*
 * Finds the lowest height a straight move leaves over one point by trying positions t from 0 to 1
 * along it. For plain tools, referenceCut walks the segments and lowers grid cells to what
 * referenceLowest finds. For undercutting tools, undercutReference first builds a record that
 * undercutLowest reads, asking undercutRise at each position which profile cuts there. Both
 * searches clip the move with moveShare, which divides by the squared plan length, so they handle
 * vertical moves first. INFINITY means the point is out of reach.
 */
#include "support/stock_reference.h"

#include <algorithm>
#include <cmath>

namespace torlen::test {
namespace {

// f(d), or on a wall with bias set the lower or higher of f at the wall's ends.
template <typename F>
double undercutBiased(const UndercutReference& u, std::span<const std::pair<double, double>> walls,
                      double d, F&& f) {
  // The first wall holding d decides by its two ends alone, not by f(d): with ends at 2 and 5,
  // bias -1 gives 2 and +1 gives 5.
  if (u.bias != 0)
    for (auto [a, b] : walls)
      if (d >= a && d <= b) return u.bias < 0 ? std::min(f(a), f(b)) : std::max(f(a), f(b));
  return f(d);
}

}  // namespace

// Solves for the t where the centre is exactly R from the point, then clips to the move. From (0,
// 0) to (10, 0) with the point at (5, 3) and R = 5, b = -100, c = 9 and disc = 6400, so the share
// is 0.1 to 0.9.
std::optional<MoveShare> moveShare(const ReferenceSegment& s, double px, double py, double R) {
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

double referenceLowest(const Tool& tool, double R, const ReferenceSegment& s, double px,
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
  // Each golden section step drops the piece beyond the worse inner point and reuses the other
  // one's height, so it costs one new call of f.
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

void referenceCut(ReferenceGrid& g, const Tool& tool, double R,
                  const std::vector<ReferenceSegment>& segments) {
  for (const ReferenceSegment& s : segments)
    forCellsNear(g, s, R + g.cell, [&](std::int64_t i, std::int64_t j, double px, double py) {
      // Keeping the minimum makes the order of segments irrelevant, and INFINITY leaves cells in
      // the extra margin unchanged.
      double z = referenceLowest(tool, R, s, px, py);
      double& cell = g.z[static_cast<std::size_t>(j * g.cols + i)];
      if (z < cell) cell = z;
    });
}

UndercutReference undercutReference(const Tool& tool, double cell, double zTop) {
  UndercutReference u;
  // Only the address is kept, so the tool must outlive the record.
  u.tool = &tool;
  u.zTop = zTop;
  double R = toolRadius(tool);
  if (!(R > 0)) R = 0.5;
  // The outermost of 257 even samples with a finite solid start sets coreR, even if there are gaps
  // further in.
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

double undercutCore(const UndercutReference& u, double d) {
  return undercutBiased(u, u.coreWalls, std::min(d, u.coreR), [&](double r) {
    double v = solidStartAt(*u.tool, r);
    return std::isfinite(v) ? v : u.fill;
  });
}

double undercutFull(const UndercutReference& u, double d) {
  return undercutBiased(u, u.fullWalls, std::min(d, u.fullR), [&](double r) {
    double v = formHeightAt(*u.tool, r);
    return std::isfinite(v) ? v : u.fill;
  });
}

double undercutTop(const UndercutReference& u, double d) {
  auto top = [&](double r) {
    double v = solidTopAt(*u.tool, r);
    return v >= kOutlineIntoShank ? 1e6 : (std::isfinite(v) ? v : -1e30);
  };
  if (u.bias == 0) return top(d);
  double step = u.fullR / 63;
  // The clamp keeps i + 1 within samples 0 to 63. With fullR = 6.3 the step is 0.1, so d = 0.25
  // gives i = 2 and the tops at 0.2, 0.25 and 0.3 are compared.
  double i = std::clamp(std::floor(d / step), 0.0, 62.0);
  // A higher top reaches the stock's top sooner and so cuts more, hence the maximum for the low
  // bound.
  auto pick = [&](double a, double b) { return u.bias < 0 ? std::max(a, b) : std::min(a, b); };
  return pick(top(d), pick(top(i * step), top((i + 1) * step)));
}

double undercutRise(const UndercutReference& u, double d, double z, bool vertical, double slack) {
  if (u.fullR <= 0) return undercutCore(u, d);
  if (vertical) return undercutFull(u, d);
  bool reaches = z + undercutTop(u, d) >= u.zTop - 0.001 - slack;
  if (d > u.coreR) return reaches ? undercutFull(u, d) : INFINITY;
  double core = undercutCore(u, d);
  return reaches ? std::min(core, undercutFull(u, d)) : core;
}

double undercutLowest(const UndercutReference& u, const ReferenceSegment& s, double px, double py) {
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
      // The centre is r from the point at equal offsets either side of tf. With h2 = 9, L2 = 100
      // and r = 5, w2 = 0.16 and the offsets are 0.4.
      double r = i * radius / 63, w2 = (r * r - h2) / L2;
      if (w2 < 0) continue;
      for (double t : {tf - std::sqrt(w2), tf + std::sqrt(w2)})
        if (t >= ta && t <= tb) best = std::min(best, f(t));
    }
  if (u.fullR > 0 && dz != 0)
    for (double top : u.tops) {
      // The t where this top just meets the reach limit. The slack keeps rounding from failing the
      // test exactly there; a level move has no such crossing and would divide by zero.
      double t = (u.zTop - 0.001 - top - s.z0) / dz;
      if (t >= ta && t <= tb) best = std::min(best, f(t, 1e-9));
    }
  return best;
}

}  // namespace torlen::test
