#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/polygon/polygon_offset.h"
#include "geometry/polygon/polyline.h"
#include "toolpaths/generators/islands.h"
#include "toolpaths/inlay/inlay.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_grid.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// Column or row of a coordinate, truncated toward zero and held into [0, count - 1].
std::int64_t nodeIndex(double offset, double cell, std::int64_t extra, std::int64_t count) {
  double v = std::trunc(offset / cell) + static_cast<double>(extra);
  if (!(v > 0)) return 0;
  const double last = static_cast<double>(count - 1);
  return v < last ? static_cast<std::int64_t>(v) : count - 1;
}

struct Cutter {
  bool cone = false;
  double k = 0;    // tan of the half angle
  double tip = 0;  // radius of the flat tip (a flat tool's radius)
  double radius = 0;
};

void stampSample(FitGrid& grid, const Cutter& c, double x, double y, double z) {
  double r = c.radius;
  if (c.cone) {
    const double cr = c.tip - z * c.k;
    if (!std::isnan(cr)) r = std::min(c.radius, cr);
  }
  if (!(r >= 0)) return;
  const std::int64_t i0 = nodeIndex(x - r - grid.x0, grid.cell, 0, grid.nx);
  const std::int64_t i1 = nodeIndex(x + r - grid.x0, grid.cell, 1, grid.nx);
  const std::int64_t j0 = nodeIndex(y - r - grid.y0, grid.cell, 0, grid.ny);
  const std::int64_t j1 = nodeIndex(y + r - grid.y0, grid.cell, 1, grid.ny);
  const double r2 = r * r;
  for (std::int64_t j = j0; j <= j1; ++j) {
    const double dy = gridNodeY(grid, j) - y;
    if (dy * dy > r2) continue;
    // Only the columns within the disc's chord on this row (one more each side for rounding).
    const double w = std::sqrt(r2 - dy * dy);
    const double a = std::floor((x - w - grid.x0) / grid.cell) - 1;
    const double b = std::ceil((x + w - grid.x0) / grid.cell) + 1;
    const std::int64_t ia = a > static_cast<double>(i0) ? static_cast<std::int64_t>(a) : i0;
    const std::int64_t ib = b < static_cast<double>(i1) ? static_cast<std::int64_t>(b) : i1;
    double* row = grid.cells.data() + j * grid.nx;
    for (std::int64_t i = ia; i <= ib; ++i) {
      const double dx = gridNodeX(grid, i) - x;
      const double s2 = dx * dx + dy * dy;
      if (s2 > r2) continue;
      double h = z;
      if (c.cone) {
        const double s = std::sqrt(s2);
        if (s > c.tip) h = z + (s - c.tip) / c.k;
      }
      if (h < row[i]) row[i] = h;
    }
  }
}

// The stamps of the samples j / n (j = 0..n) of a move at one height z, in one pass over the
// nodes the move's swept disc may reach: the stamp a node gets is that of its nearest sample,
// which for samples evenly spaced along the move is the one nearest its projection (or a
// neighbour of it), so the result is that of stamping every sample.
// The nodes of grid row j within r of the move from (x0, y0) by (dx, dy), widened by r: every
// node a disc of radius r on the move can reach. False when the row is out of its reach.
bool rowReach(const FitGrid& grid, std::int64_t j, double x0, double y0, double dx, double dy,
              double r, std::int64_t& i0, std::int64_t& i1) {
  const double y = gridNodeY(grid, j);
  double ta = 0, tb = 1;
  if (dy != 0) {
    const double t1 = (y - r - y0) / dy, t2 = (y + r - y0) / dy;
    ta = std::max(0.0, std::min(t1, t2));
    tb = std::min(1.0, std::max(t1, t2));
    if (!(ta <= tb)) return false;
  } else if (!(std::abs(y - y0) <= r)) {
    return false;
  }
  const double xa = x0 + dx * ta, xb = x0 + dx * tb;
  i0 = nodeIndex(std::min(xa, xb) - r - grid.x0, grid.cell, 0, grid.nx);
  i1 = nodeIndex(std::max(xa, xb) + r - grid.x0, grid.cell, 1, grid.nx);
  return true;
}

void stampLevelMove(FitGrid& grid, const Cutter& c, double x0, double y0, double x1, double y1,
                    double z, std::int64_t n) {
  double r = c.radius;
  if (c.cone) {
    const double cr = c.tip - z * c.k;
    if (!std::isnan(cr)) r = std::min(c.radius, cr);
  }
  if (!(r >= 0)) return;
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy, r2 = r * r;
  const double nd = static_cast<double>(n), invLen2 = 1 / len2;
  const std::int64_t j0 = nodeIndex(std::min(y0, y1) - r - grid.y0, grid.cell, 0, grid.ny);
  const std::int64_t j1 = nodeIndex(std::max(y0, y1) + r - grid.y0, grid.cell, 1, grid.ny);
  for (std::int64_t j = j0; j <= j1; ++j) {
    const double y = gridNodeY(grid, j);
    std::int64_t i0, i1;
    if (!rowReach(grid, j, x0, y0, dx, dy, r, i0, i1)) continue;
    double* row = grid.cells.data() + j * grid.nx;
    for (std::int64_t i = i0; i <= i1; ++i) {
      // No stamp lies below z: a node already that deep keeps its height.
      if (!(z < row[i])) continue;
      const double px = gridNodeX(grid, i);
      // Every sample is at least the node's distance from the move's line away. Past the
      // distance at which the stamp reaches the node's height (with a margin far above
      // rounding) no sample lowers it.
      const double across = (px - x0) * dy - (y - y0) * dx;
      const double e2 = across * across * invLen2;
      const double reach = c.cone ? std::min(r, c.tip + (row[i] - z) * c.k) : r;
      const double limit = reach * (1 + 1e-9) + 1e-9;
      if (e2 > limit * limit) continue;
      // Only the nearest sample's neighbourhood matters, so u may be an ulp off.
      const double u = ((px - x0) * dx + (y - y0) * dy) * invLen2;
      const double nearest = std::clamp(std::floor(u * nd + 0.5), 0.0, nd);
      const auto k0 = static_cast<std::int64_t>(nearest);
      double best = kInf;
      for (std::int64_t k = std::max<std::int64_t>(0, k0 - 1); k <= std::min(n, k0 + 1); ++k) {
        const double t = static_cast<double>(k) / nd;
        const double ex = px - (x0 + dx * t), ey = y - (y0 + dy * t);
        best = std::min(best, ex * ex + ey * ey);
      }
      if (best > r2) continue;
      double h = z;
      if (c.cone) {
        const double sd = std::sqrt(best);
        if (sd > c.tip) h = z + (sd - c.tip) / c.k;
      }
      if (h < row[i]) row[i] = h;
    }
  }
}

// The stamps of the samples j / n (j = 0..n) of a move from (x0, y0, z0) to (x1, y1, z1), in
// one pass over the nodes the move may reach. Along the move a sample's height at a node, z
// plus the cone's rise over the node's distance, is convex in j: the least over the samples
// whose disc holds the node is found by bisection, then the samples around it are stamped as
// stampSample would, so the result is that of stamping every sample.
void stampSlopedMove(FitGrid& grid, const Cutter& c, double x0, double y0, double z0, double x1,
                     double y1, double z1, std::int64_t n) {
  const auto reach = [&c](double z) {
    double r = c.radius;
    if (c.cone) {
      const double cr = c.tip - z * c.k;
      if (!std::isnan(cr)) r = std::min(c.radius, cr);
    }
    return r;
  };
  const double ra = reach(z0), rb = reach(z1);
  const double rmax = std::max(ra, rb);
  if (!(rmax >= 0) || !std::isfinite(rmax)) return;
  const double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0, len2 = dx * dx + dy * dy;
  if (!(len2 > 0)) return;
  const double nd = static_cast<double>(n), len = std::sqrt(len2), r2max = rmax * rmax;
  // The sample j's point and height at a node: exactly as the per-sample stamp has them.
  struct Sample {
    double x, y, z;
  };
  const auto sample = [&](std::int64_t j) {
    const double t = static_cast<double>(j) / nd;
    return Sample{x0 + dx * t, y0 + dy * t, z0 + dz * t};
  };
  const auto height = [&c](const Sample& s, double px, double py, double& s2) {
    const double ey = py - s.y, ex = px - s.x;
    s2 = ex * ex + ey * ey;
    double h = s.z;
    if (c.cone) {
      const double d = std::sqrt(s2);
      if (d > c.tip) h = s.z + (d - c.tip) / c.k;
    }
    return h;
  };
  const std::int64_t j0 = nodeIndex(std::min(y0, y1) - rmax - grid.y0, grid.cell, 0, grid.ny);
  const std::int64_t j1 = nodeIndex(std::max(y0, y1) + rmax - grid.y0, grid.cell, 1, grid.ny);
  for (std::int64_t row = j0; row <= j1; ++row) {
    const double py = gridNodeY(grid, row);
    std::int64_t i0, i1;
    if (!rowReach(grid, row, x0, y0, dx, dy, rmax, i0, i1)) continue;
    double* cells = grid.cells.data() + row * grid.nx;
    for (std::int64_t i = i0; i <= i1; ++i) {
      const double px = gridNodeX(grid, i);
      // The samples within rmax of the node, widened by two for rounding.
      const double u = ((px - x0) * dx + (py - y0) * dy) / len2;
      const double along = u * len,
                   e2 = (px - x0) * (px - x0) + (py - y0) * (py - y0) - along * along;
      if (e2 > r2max * (1 + 1e-9) + 1e-12) continue;
      const double half = std::sqrt(std::max(r2max - e2, 0.0)) / len;
      const double ka = std::max(std::floor((u - half) * nd) - 2, 0.0);
      const double kb = std::min(std::ceil((u + half) * nd) + 2, nd);
      if (!(ka <= kb)) continue;
      std::int64_t lo = static_cast<std::int64_t>(ka), hi = static_cast<std::int64_t>(kb);
      double s2 = 0;
      while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (height(sample(mid + 1), px, py, s2) < height(sample(mid), px, py, s2))
          lo = mid + 1;
        else
          hi = mid;
      }
      double best = cells[i];
      const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(ka), lo - 3);
      const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(kb), lo + 3);
      for (std::int64_t j = from; j <= to; ++j) {
        const Sample p = sample(j);
        if (!(p.z < 0)) continue;
        const double r = reach(p.z);
        if (!(r >= 0)) continue;
        const double h = height(p, px, py, s2);
        if (s2 <= r * r && h < best) best = h;
      }
      cells[i] = best;
    }
  }
}

}  // namespace

FitGrid newFitGrid(double x0, double y0, double x1, double y1, double cell, double fill) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      !std::isfinite(cell) || !(cell > 0))
    throw ValueError("inlay fit: the grid's rectangle or cell is not a finite size");
  const double nx = std::trunc((x1 - x0) / cell) + 1, ny = std::trunc((y1 - y0) / cell) + 1;
  if (!(nx >= 1) || !(ny >= 1) || nx * ny > kMaxFitGridNodes)
    throw ValueError("inlay fit: the grid would hold more than 4000000 nodes");
  FitGrid g;
  g.x0 = x0;
  g.y0 = y0;
  g.cell = cell;
  g.nx = static_cast<std::int64_t>(nx);
  g.ny = static_cast<std::int64_t>(ny);
  g.cells.assign(static_cast<std::size_t>(g.nx * g.ny), fill);
  return g;
}

void carveToolpathsIntoGrid(FitGrid& grid, std::span<const ToolpathPtr> toolpaths) {
  for (const ToolpathPtr& tp : toolpaths) {
    if (!tp || !tp->tool) continue;
    const Tool& tool = *tp->tool;
    Cutter c;
    c.radius = toolRadius(tool);
    const double half = halfAngle(tool);
    c.cone = (tool.kind == tkVBit || tool.kind == tkEngraving) && half > 1e-6;
    if (c.cone) {
      c.k = std::tan(half);
      c.tip = tool.tipDiameter / 2;
    } else {
      c.tip = c.radius;
    }
    double px = tp->homeX, py = tp->homeY, pz = tp->homeZ;
    std::size_t count = 0;
    Vec2 last{kInf, kInf};
    double lastZ = kInf;
    for (const Move& m : linearizedMoves(*tp, 0.01)) {
      if (++count % 256 == 0) checkOpStopRequest();
      const double x0 = px, y0 = py, z0 = pz;
      px = m.x;
      py = m.y;
      pz = m.z;
      if (m.kind == mkRapid || !(std::min(z0, m.z) < 0)) continue;
      const double steps = std::trunc(std::hypot(m.x - x0, m.y - y0) / (grid.cell / 2));
      if (!std::isfinite(steps)) continue;
      const auto n = static_cast<std::int64_t>(std::clamp(steps, 1.0, 1e8));
      if (m.z == z0 && z0 < 0 && n >= 2) {
        stampLevelMove(grid, c, x0, y0, m.x, m.y, z0, n);
        last = {x0 + (m.x - x0) * 1.0, y0 + (m.y - y0) * 1.0};
        lastZ = z0;
        continue;
      }
      if (n >= 8) {
        stampSlopedMove(grid, c, x0, y0, z0, m.x, m.y, m.z, n);
        // The last sample below the top, as the samples one by one would leave it.
        const double nd = static_cast<double>(n);
        std::int64_t j = n;
        if (!(m.z < 0))
          j = std::min<std::int64_t>(
              n, static_cast<std::int64_t>(std::ceil(-z0 / (m.z - z0) * nd)) + 2);
        for (; j >= 0; --j) {
          const double t = static_cast<double>(j) / nd;
          const double z = z0 + (m.z - z0) * t;
          if (z < 0) {
            last = {x0 + (m.x - x0) * t, y0 + (m.y - y0) * t};
            lastZ = z;
            break;
          }
        }
        continue;
      }
      for (std::int64_t j = 0; j <= n; ++j) {
        const double t = static_cast<double>(j) / static_cast<double>(n);
        const double z = z0 + (m.z - z0) * t;
        const double x = x0 + (m.x - x0) * t, y = y0 + (m.y - y0) * t;
        // A move starts where the one before ended: that sample is stamped already.
        if (!(z < 0) || (x == last.x && y == last.y && z == lastZ)) continue;
        stampSample(grid, c, x, y, z);
        last = {x, y};
        lastZ = z;
      }
    }
  }
}

std::vector<bool> rasterizePolygons(std::span<const Polyline> polygons, const FitGrid& grid) {
  std::vector<bool> mask(static_cast<std::size_t>(grid.nx * grid.ny), false);
  std::vector<std::pair<double, int>> crossings;
  for (std::int64_t j = 0; j < grid.ny; ++j) {
    const double y = gridNodeY(grid, j);
    crossings.clear();
    for (const Polyline& ring : polygons) {
      const std::size_t n = ring.size();
      for (std::size_t e = 0; e < n && n >= 3; ++e) {
        const Vec2 a = ring[e], b = ring[(e + 1) % n];
        int wind = 0;
        if (a.y <= y && y < b.y) wind = 1;
        if (b.y <= y && y < a.y) wind = -1;
        if (wind == 0) continue;
        crossings.push_back({a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), wind});
      }
    }
    if (crossings.empty()) continue;
    std::sort(crossings.begin(), crossings.end());
    std::size_t next = 0;
    int winding = 0;
    for (std::int64_t i = 0; i < grid.nx; ++i) {
      const double x = gridNodeX(grid, i);
      while (next < crossings.size() && crossings[next].first < x)
        winding += crossings[next++].second;
      if (winding != 0) mask[static_cast<std::size_t>(j * grid.nx + i)] = true;
    }
  }
  return mask;
}

namespace {

// The grid the fit is checked on: centred on the design across, so that the mirrored plug's
// nodes fall on the pocket's, with a margin round the design.
struct InlayFitFrame {
  double cell = 0;
  double cx = 0;
  double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
};

InlayFitFrame inlayFitFrame(const PolygonSet& polygons, const Tool& tool, bool cone,
                            const InlayParams& params, double cell) {
  InlayFitFrame f;
  const Rect box = polylinesBounds(polygons);
  const double span = std::max(box.maxX - box.minX, box.maxY - box.minY);
  if (!(cell > 0)) cell = std::clamp(span / 600, 0.05, 0.5);
  const double margin = (cone ? toolRadius(tool) : 0) + params.stepWidth + 2.0;
  const double width = box.maxX - box.minX + 2 * margin, height = box.maxY - box.minY + 2 * margin;
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(cell))
    throw ValueError("inlay fit: the design's box or the cell is not a finite size");
  // Large designs get a coarser cell so that the grids stay within kMaxFitGridNodes.
  cell = coarsenedCell(cell, width, height);
  const double cx = (box.minX + box.maxX) / 2;
  double m = 0;
  for (;;) {
    m = std::ceil(((box.maxX - box.minX) / 2 + margin) / cell);
    const double nodes = (2 * m + 1) * (std::trunc(height / cell) + 1);
    if (nodes <= kMaxFitGridNodes) break;
    cell *= 1.5;
  }
  f.cell = cell;
  f.cx = cx;
  f.gx0 = cx - m * cell;
  f.gx1 = cx + m * cell + cell / 2;
  f.gy0 = box.minY - margin;
  f.gy1 = box.maxY + margin;
  return f;
}

// The male part's depths: where it is cut to, where its sides meet the pocket's, and how far
// inside the design its plug is sure to stand.
struct InlayFitDepths {
  double tanHalf = 0;
  double maleDepth = 0, contact = 0, inset = 0;
};

InlayFitDepths inlayFitDepths(const Tool& tool, bool cone, const InlayParams& params) {
  InlayFitDepths d;
  d.tanHalf = cone ? std::tan(halfAngle(tool)) : 0;
  if (cone) {
    d.maleDepth = inlayMaleDepth(&tool, params);
    d.contact = inlayContactDepth(&tool, params);
    d.inset = (d.maleDepth - d.contact) * d.tanHalf + tool.tipDiameter / 2 + 0.3;
  } else {
    d.contact = params.depth - params.bottomGap;
    d.maleDepth = d.contact + params.stepHeight;
    d.inset = 0.3;
  }
  return d;
}

// The male part turned over onto the pocket: at each node inside, minus the male height at the
// mirrored node; infinity elsewhere.
FitGrid mirroredInlayPlug(const FitGrid& pocket, const FitGrid& maleGrid,
                          const std::vector<bool>& inside, const InlayFitFrame& f) {
  const std::int64_t nx = pocket.nx, ny = pocket.ny;
  const double cell = f.cell, cx = f.cx;
  FitGrid plug = newFitGrid(f.gx0, f.gy0, f.gx1, f.gy1, cell, kInf);
  for (std::int64_t j = 0; j < ny; ++j)
    for (std::int64_t i = 0; i < nx; ++i) {
      const std::size_t at = static_cast<std::size_t>(j * nx + i);
      if (!inside[at]) continue;
      const double e = std::round((2 * cx - gridNodeX(pocket, i) - maleGrid.x0) / cell);
      if (e >= 0 && e <= static_cast<double>(nx - 1))
        plug.cells[at] = -gridValue(maleGrid, static_cast<std::int64_t>(e), j);
    }
  return plug;
}

// How far the plug drops into the pocket before it touches; false when they share no node.
bool inlayPlugSeat(const FitGrid& plug, const FitGrid& pocket, double& seat) {
  bool any = false;
  for (std::size_t k = 0; k < pocket.cells.size(); ++k) {
    if (!std::isfinite(plug.cells[k])) continue;
    const double d = plug.cells[k] - pocket.cells[k];
    if (std::isnan(d)) continue;
    any = true;
    seat = std::min(seat, d);
  }
  return any;
}

// The nodes where the plug, dropped to the target seat, would strike the pocket.
void markInlayHits(const FitGrid& plug, const FitGrid& pocket, double targetSeat, double half,
                   InlayFitResult& out) {
  const std::size_t count = pocket.cells.size();
  out.hitMask.assign(count, false);
  for (std::size_t k = 0; k < count; ++k)
    if (std::isfinite(plug.cells[k]) && plug.cells[k] - targetSeat < pocket.cells[k] - half) {
      out.hitMask[k] = true;
      ++out.hitCount;
    }
}

// Seats the plug, then measures the gaps, how much of the design the pocket reaches and the
// plug fills, and the widest glue gap.
void measureSeatedInlay(FitGrid& plug, const FitGrid& pocket, const std::vector<bool>& design,
                        double seat, double half, InlayFitResult& out) {
  const std::size_t count = pocket.cells.size();
  out.gapMask.assign(count, false);
  std::int64_t designNodes = 0, reached = 0, filled = 0;
  double glueGap = 0;
  for (std::size_t k = 0; k < count; ++k) {
    double& q = plug.cells[k];
    const double p = pocket.cells[k];
    if (std::isfinite(q)) q -= seat;
    if (p < -half && q > half) {
      out.gapMask[k] = true;
      ++out.gapCount;
    }
    if (!design[k]) continue;
    ++designNodes;
    if (p < -0.02) ++reached;
    if (q <= 0.02) {
      ++filled;
      if (p < -0.02 && q < -0.02) glueGap = std::max(glueGap, q - p);
    }
  }
  out.coverage = designNodes > 0 ? static_cast<double>(reached) / designNodes : 0;
  out.surfaceFill = designNodes > 0 ? static_cast<double>(filled) / designNodes : 0;
  out.glueGap = glueGap;
}

// The thinnest backing the seated plug leaves above the pocket outside the design's edge band,
// and whether the plug rests on the pocket's walls rather than its floor.
void measureInlayBacking(const FitGrid& plug, const FitGrid& pocket,
                         const std::vector<bool>& within, double fallback, double cell,
                         double depth, InlayFitResult& out) {
  const std::size_t count = pocket.cells.size();
  double backing = kInf;
  for (std::size_t k = 0; k < count; ++k)
    if (!within[k] && std::isfinite(plug.cells[k]) && pocket.cells[k] >= -1e-6)
      backing = std::min(backing, plug.cells[k]);
  out.backing = std::isfinite(backing) ? backing : fallback;

  double wall = -kInf;
  for (std::size_t k = 0; k < count; ++k)
    if (std::isfinite(plug.cells[k]) && plug.cells[k] - pocket.cells[k] < cell / 2 + 1e-6)
      wall = std::max(wall, pocket.cells[k]);
  out.restsOnWalls = wall > 0.001 - depth;
}

}  // namespace

void checkInlayFit(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                   const std::shared_ptr<Tool>& clearance, const InlayParams& params,
                   const CutSetup& setup, double cell, InlayFitResult& out) {
  resetInlayFitResult(out);
  const PolygonSet polygons = closedPathsToPolygons(paths, setup.tolerance);
  if (polygons.empty() || !tool) return;

  InlayParams female = params, male = params;
  female.kind = ikFemale;
  female.clearanceTool = clearance;
  male.kind = ikMale;
  male.mirror = true;
  male.clearanceTool = clearance;
  const std::vector<ToolpathPtr> femalePaths = calcInlay(paths, tool, female, setup, "Inlay");
  const std::vector<ToolpathPtr> malePaths = calcInlay(paths, tool, male, setup, "Inlay");

  const bool cone = isConeTool(tool.get());
  const InlayFitFrame f = inlayFitFrame(polygons, *tool, cone, params, cell);
  cell = f.cell;
  FitGrid pocket = newFitGrid(f.gx0, f.gy0, f.gx1, f.gy1, cell, 0);
  carveToolpathsIntoGrid(pocket, femalePaths);
  FitGrid maleGrid = newFitGrid(f.gx0, f.gy0, f.gx1, f.gy1, cell, 0);
  carveToolpathsIntoGrid(maleGrid, malePaths);

  const InlayFitDepths d = inlayFitDepths(*tool, cone, params);
  const double maleDepth = d.maleDepth, contact = d.contact, tanHalf = d.tanHalf;
  std::vector<bool> inside = rasterizePolygons(
      offsetPolygons(polygons, d.inset - params.sideGap, setup.tolerance, jkRound, {}), pocket);
  FitGrid plug = mirroredInlayPlug(pocket, maleGrid, inside, f);

  double seat = kInf;
  if (!inlayPlugSeat(plug, pocket, seat)) return;

  double targetSeat = 0;
  if (cone)
    targetSeat = params.sideGap / tanHalf + contact;
  else
    targetSeat = std::isnan(params.depth) ? maleDepth : std::min(maleDepth, params.depth);

  double half = std::max(cell / 2, 0.05);
  if (std::isnan(half)) half = 0.05;
  markInlayHits(plug, pocket, targetSeat, half, out);
  measureSeatedInlay(plug, pocket, rasterizePolygons(polygons, pocket), seat, half, out);

  const double edge = cone ? (maleDepth - contact) * tanHalf + tool->tipDiameter / 2 + 0.05 : 0.05;
  const std::vector<bool> within = rasterizePolygons(
      offsetPolygons(polygons, edge - params.sideGap, setup.tolerance, jkRound, {}), pocket);
  measureInlayBacking(plug, pocket, within, maleDepth - seat, cell, params.depth, out);

  out.seat = seat;
  out.targetSeat = targetSeat;
  out.pocketDepth = params.depth;
  out.maleDepth = maleDepth;
  out.coneMode = cone;
  double slack = std::max(cell, 0.1);
  if (std::isnan(slack)) slack = 0.1;
  out.fits = seat >= targetSeat - slack;
  if (cone) out.fits = out.fits && out.surfaceFill >= 0.9 && out.backing > 0.2;
  out.insideMask = std::move(inside);
  out.pocketHeights = std::move(pocket);
  out.maleHeights = std::move(plug);
  out.valid = true;
}

std::pair<std::vector<double>, std::vector<double>> sectionProfiles(const InlayFitResult& result,
                                                                    std::int64_t row) {
  if (!result.valid) return {};
  const FitGrid& p = result.pocketHeights;
  const FitGrid& q = result.maleHeights;
  if (p.ny <= 0 || p.nx <= 0) return {};
  row = std::clamp<std::int64_t>(row, 0, p.ny - 1);
  const auto start = p.cells.begin() + row * p.nx;
  const auto mstart = q.cells.begin() + row * q.nx;
  return {std::vector<double>(start, start + p.nx), std::vector<double>(mstart, mstart + q.nx)};
}

}  // namespace torlen
