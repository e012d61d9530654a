/*
 * Models a pocket as a square grid for adaptive clearing: which cells still hold material, where
 * the tool centre may go, and where cleared area borders uncut area. buildAdaptiveGrid must run
 * first; the queries then read its arrays, and cutDisc is the step that removes material. Each
 * target cell cut lowers the uncutNear counts around it, which is what turns cells clear and moves
 * the frontier. The searches walk clear or frontier cells and mark visits with a shared stamp, so
 * starting one search invalidates the marks of the one before.
 */
#include "toolpaths/adaptive/adaptive_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "geometry/polygon/polygon.h"
#include "geometry/raster/raster.h"

namespace torlen {

namespace {

// The eight neighbours, straight ones first; the searches below visit them in this order.
constexpr int kDx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int kDy[8] = {0, 0, 1, -1, 1, 1, -1, -1};

bool rectInForce(const Rect& r) { return r.maxX > r.minX && r.maxY > r.minY; }

bool inGrid(const AdaptiveGrid& g, std::int64_t ix, std::int64_t iy) {
  return ix >= 0 && iy >= 0 && ix < g.nx && iy < g.ny;
}

// The rows and columns of a disc of radius rad (cells) about the point at fractional cell
// coordinates (o, e), all bounds compared in floating point so that far or NaN points cover
// nothing. Calls visit(ix, iy, w) for each row's column range [c0, c1].
template <typename Row>
void forDiscRows(const AdaptiveGrid& g, double o, double e, double rad, Row row) {
  double lo = std::max(std::ceil(e - rad), 0.0);
  double hi = std::min(std::floor(e + rad), static_cast<double>(g.ny - 1));
  if (!(lo <= hi)) return;
  for (auto iy = static_cast<std::int64_t>(lo); iy <= static_cast<std::int64_t>(hi); ++iy) {
    // The squared row distance in cells, passed on so that the visitor only has to add the column
    // part.
    double w = (static_cast<double>(iy) - e) * (static_cast<double>(iy) - e);
    if (rad * rad - w <= 0) continue;
    double half = std::sqrt(rad * rad - w);
    double c0 = std::max(std::ceil(o - half), 0.0);
    double c1 = std::min(std::floor(o + half), static_cast<double>(g.nx - 1));
    if (!(c0 <= c1)) continue;
    row(iy, w, static_cast<std::int64_t>(c0), static_cast<std::int64_t>(c1));
  }
}

// Calls f(index, coverage) over the tool's disc at p: coverage 1 on core cells, the rim's
// partial coverage elsewhere.
template <typename F>
void forToolDisc(const AdaptiveGrid& g, Vec2 p, F f) {
  double e = (p.y - g.origin.y) / g.cell;
  double o = (p.x - g.origin.x) / g.cell;
  // The rim is one cell wide, centred on the tool radius. With radiusCells 12 the core ends at
  // 11.5 and the disc at 12.5, so a cell at distance 12 is half covered.
  double outer = g.radiusCells + 0.5;
  double core = std::max(g.radiusCells - 0.5, 0.0);
  forDiscRows(g, o, e, outer, [&](std::int64_t iy, double w, std::int64_t c0, std::int64_t c1) {
    // An empty range (k0 above k1) sends every cell of the row to the rim branch.
    std::int64_t k0 = c1 + 1, k1 = c1;  // no core
    if (core * core - w > 0) {
      double half = std::sqrt(core * core - w);
      double a = std::max(std::ceil(o - half), static_cast<double>(c0));
      double b = std::min(std::floor(o + half), static_cast<double>(c1));
      if (a <= b) {
        k0 = static_cast<std::int64_t>(a);
        k1 = static_cast<std::int64_t>(b);
      }
    }
    std::int64_t base = iy * g.nx;
    for (std::int64_t ix = c0; ix <= c1; ++ix) {
      if (ix >= k0 && ix <= k1) {
        f(base + ix, ix, iy, 1.0, true);
      } else {
        double dx = static_cast<double>(ix) - o;
        double cov = std::clamp(outer - std::sqrt(dx * dx + w), 0.0, 1.0);
        f(base + ix, ix, iy, cov, false);
      }
    }
  });
}

}  // namespace

// A cell counts as visited when its stamp equals the current number, so a new search needs no
// clearing of the arrays. At the largest int32 all stamps, those of linkCells included, go back to
// 0 and numbering restarts at 1; a leftover stamp could otherwise match a later search.
std::int32_t nextSearchStamp(AdaptiveGrid& g) {
  if (g.stampNow == std::numeric_limits<std::int32_t>::max()) {
    std::fill(g.stamp.begin(), g.stamp.end(), 0);
    for (LinkCell& c : g.linkCells) c.stamp = 0;
    g.stampNow = 0;
  }
  return ++g.stampNow;
}

AdaptiveGrid buildAdaptiveGrid(const PolygonSet& region, const AdaptiveOptions& options) {
  AdaptiveGrid g;
  Rect b = polylinesBounds(region);
  double radius = options.radius, stepover = options.stepover;
  // The negated comparisons also catch NaN. The grid returned here has nx 0, which the queries
  // test before reading any array.
  if (!(b.maxX >= b.minX && b.maxY >= b.minY) || !(radius > 1e-6) || !(stepover > 1e-6)) return g;
  double W = b.maxX - b.minX, H = b.maxY - b.minY;
  if (!std::isfinite(W) || !std::isfinite(H) || !std::isfinite(radius) || !std::isfinite(stepover))
    return g;
  // A quarter of the stepover, held between 1/24 and 1/12 of the radius. Radius 3 with stepover
  // 0.8 gives 0.2; with stepover 1.2 the quarter, 0.3, is capped at 0.25.
  double cell = std::max(radius / 24, std::min(radius / 12, stepover * 0.25));
  // The cell grows by a tenth until the estimated cell count fits the budget. The 9 stands for
  // four margin cells on each side plus the closing column or row.
  double budget =
      static_cast<double>(options.cellBudget < 1 ? kAdaptiveCellBudget : options.cellBudget);
  while (budget < ((2 * radius + W) / cell + 9) * ((2 * radius + H) / cell + 9)) cell *= 1.1;
  // Room for the tool's disc to reach past the region's edge without leaving the grid.
  double margin = 4 * cell + radius;
  g.origin = {b.minX - margin, b.minY - margin};
  g.cell = cell;
  g.nx = static_cast<std::int64_t>(std::ceil((W + 2 * margin) / cell)) + 1;
  g.ny = static_cast<std::int64_t>(std::ceil((H + 2 * margin) / cell)) + 1;
  g.radiusCells = radius / cell;
  const std::int64_t n = g.nx * g.ny;

  ByteGrid fill = newByteGrid(g.nx, g.ny, g.origin, cell);
  fillPolygonsInGrid(region, fill, 1, false);
  FloatGrid wall = distanceTransform(fill, 1);
  g.wallDist = std::move(wall.cells);
  for (std::int64_t i = 0; i < n; ++i)
    if (fill.cells[i] != 1) g.wallDist[i] = 0;
  // A cell is inside when it lies a little more than one cell from the region's edge. isInsideAt
  // compares with the same float value, so both agree at cell centres.
  g.insideMin = static_cast<float>(cell + 0.02);
  g.inside.assign(n, false);
  for (std::int64_t i = 0; i < n; ++i) {
    g.inside[i] = g.wallDist[i] >= g.insideMin;
    g.hasInside = g.hasInside || g.inside[i];
  }

  // Stays empty when nothing is excluded, which the loop below tests before indexing it.
  ByteGrid cut;
  if (!options.excluded.empty()) {
    cut = newByteGrid(g.nx, g.ny, g.origin, cell);
    fillPolygonsInGrid(options.excluded, cut, 1, false);
  }
  bool limited = rectInForce(options.limitRect);
  const Rect& lim = options.limitRect;
  // Covers the whole grid, not just the region, and is filled before the early return below, so
  // discTouchesMaterial works even without an inside cell.
  g.material.assign(n, false);
  for (std::int64_t i = 0; i < n; ++i) {
    if (!cut.cells.empty() && cut.cells[i] == 1) continue;
    Vec2 c = cellCentre(g, i);
    if (limited && !(c.x >= lim.minX && c.x <= lim.maxX && c.y >= lim.minY && c.y <= lim.maxY))
      continue;
    if (options.materialFilter && !options.materialFilter(c)) continue;
    g.material[i] = true;
  }
  // From here on state, target, uncutNear, stamp and the rest stay empty. The functions that index
  // them therefore test for empty arrays or hasInside, or check inside first.
  if (!g.hasInside) return g;

  // Distance from each cell to the nearest inside cell, that is, to the nearest place the tool
  // centre may stand.
  ByteGrid outside = newByteGrid(g.nx, g.ny, g.origin, cell);
  for (std::int64_t i = 0; i < n; ++i) outside.cells[i] = g.inside[i] ? 0 : 1;
  FloatGrid reach = distanceTransform(outside, 1);
  g.state.assign(n, 0);
  g.target.assign(n, false);
  // Material up to the full radius can be cut, but only cells a fifth of the stepover closer count
  // as targets. With radius 3 and stepover 1.2 that is 2.76; the ring beyond holds material
  // without adding to remaining.
  double targetReach = radius - 0.2 * stepover;
  for (std::int64_t i = 0; i < n; ++i) {
    double r = g.inside[i] ? 0.0 : reach.cells[i];
    if (r <= radius && g.material[i]) {
      g.state[i] = 255;
      if (r <= targetReach) {
        g.target[i] = true;
        ++g.remaining;
      }
    }
  }

  // The counting disc is smaller than the tool, so its cells fall within the tool's core:
  // radiusCells 12 gives floor(10.75) = 10. As the cell is at least radius / 24, R is at most 22
  // and the counts fit in int16.
  std::int64_t R =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(g.radiusCells - 1.25)));
  g.countRadius = R;
  // Half the disc's width in each row, indexed by k + R. For R = 10 the middle row has 10 and the
  // row at k = 6 has 8; the 1e-9 keeps exact roots from being floored one too low.
  g.rowHalfWidth.resize(2 * R + 1);
  for (std::int64_t k = -R; k <= R; ++k)
    g.rowHalfWidth[k + R] =
        static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(R * R - k * k)) + 1e-9));

  // Running target counts per row, with a leading 0, so the targets in columns x0 to x1 are p[x1 +
  // 1] - p[x0] without visiting the cells.
  std::vector<std::int32_t> prefix(n + g.ny);  // nx + 1 per row
  const std::int64_t stride = g.nx + 1;
  for (std::int64_t iy = 0; iy < g.ny; ++iy) {
    std::int32_t* p = prefix.data() + iy * stride;
    p[0] = 0;
    for (std::int64_t ix = 0; ix < g.nx; ++ix)
      p[ix + 1] = p[ix] + (g.target[iy * g.nx + ix] ? 1 : 0);
  }
  // For each cell, the number of uncut target cells in the counting disc around it. targetCellCut
  // keeps this up to date from here on.
  g.uncutNear.assign(n, 0);
  for (std::int64_t iy = 0; iy < g.ny; ++iy)
    for (std::int64_t ix = 0; ix < g.nx; ++ix) {
      std::int32_t sum = 0;
      for (std::int64_t k = -R; k <= R; ++k) {
        std::int64_t y = iy + k;
        if (y < 0 || y >= g.ny) continue;
        std::int64_t hw = g.rowHalfWidth[k + R];
        std::int64_t x0 = std::max<std::int64_t>(ix - hw, 0), x1 = std::min(ix + hw, g.nx - 1);
        const std::int32_t* p = prefix.data() + y * stride;
        sum += p[x1 + 1] - p[x0];
      }
      g.uncutNear[iy * g.nx + ix] = static_cast<std::int16_t>(sum);
    }
  g.spent.assign(n, false);
  g.stamp.assign(n, 0);
  g.parent.assign(n, 0);
  g.cost.assign(n, 0);
  g.stampNow = 0;
  return g;
}

// Takes a target cell out of remaining and out of each count that includes it. The disc is
// symmetric, so those counts belong to the cells of the same disc around this one. It must run
// once per cell, because target itself is not cleared; a second call would push the counts too
// low.
void targetCellCut(AdaptiveGrid& g, std::int64_t ix, std::int64_t iy) {
  std::int64_t i = iy * g.nx + ix;
  if (!g.target[i]) return;
  --g.remaining;
  const std::int64_t R = g.countRadius;
  for (std::int64_t k = -R; k <= R; ++k) {
    std::int64_t y = iy + k;
    if (y < 0 || y >= g.ny) continue;
    std::int64_t hw = g.rowHalfWidth[k + R];
    std::int64_t x0 = std::max<std::int64_t>(ix - hw, 0), x1 = std::min(ix + hw, g.nx - 1);
    std::int16_t* row = g.uncutNear.data() + y * g.nx;
    for (std::int64_t x = x0; x <= x1; ++x) --row[x];
  }
}

// Lowers the material under the tool at p and returns the amount removed, in whole cells. Cutting
// the same place again returns 0.
double cutDisc(AdaptiveGrid& g, Vec2 p) {
  if (g.nx == 0 || g.state.empty()) return 0;
  std::int64_t removed = 0;
  forToolDisc(g, p, [&](std::int64_t i, std::int64_t ix, std::int64_t iy, double cov, bool core) {
    std::uint8_t old = g.state[i];
    if (old == 0) return;
    // What a rim cell keeps is its uncovered share: a half-covered full cell drops from 255 to
    // 127, since 127.5 is cut down to a whole number.
    std::uint8_t now = core ? 0 : static_cast<std::uint8_t>((1.0 - cov) * 255);
    // The state only ever falls. A weaker overlap changes nothing, so repeated rim passes do not
    // add up.
    if (now >= old) return;
    removed += old - now;
    g.state[i] = now;
    // A target counts as cut when it falls below half. As the state never rises, this crossing
    // happens once per cell, as targetCellCut requires.
    if (old >= 128 && now < 128) targetCellCut(g, ix, iy);
  });
  return static_cast<double>(removed) / 255;
}

// The material under the tool at p, in whole cells and weighted by coverage; nothing is changed,
// so a move can be judged before it is cut.
double engagementAt(const AdaptiveGrid& g, Vec2 p) {
  if (g.nx == 0 || g.state.empty()) return 0;
  double sum = 0;
  forToolDisc(g, p, [&](std::int64_t i, std::int64_t, std::int64_t, double cov, bool core) {
    sum += core ? g.state[i] : g.state[i] * cov;
  });
  return sum / 255;
}

// Interpolates the wall distance between the four surrounding cell centres, which is finer than
// looking up one cell. The last row and column are refused because the cell after them is read
// too; NaN fails the same test.
bool isInsideAt(const AdaptiveGrid& g, Vec2 p) {
  if (g.nx == 0) return false;
  double fx = (p.x - g.origin.x) / g.cell, fy = (p.y - g.origin.y) / g.cell;
  double flx = std::floor(fx), fly = std::floor(fy);
  if (!(flx >= 0 && flx < static_cast<double>(g.nx - 1) && fly >= 0 &&
        fly < static_cast<double>(g.ny - 1)))
    return false;
  auto ix = static_cast<std::int64_t>(flx), iy = static_cast<std::int64_t>(fly);
  auto tx = static_cast<float>(fx - flx), ty = static_cast<float>(fy - fly);
  std::int64_t i = ix + iy * g.nx;
  float a = g.wallDist[i], b = g.wallDist[i + 1], c = g.wallDist[i + g.nx],
        d = g.wallDist[i + g.nx + 1];
  float v = (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
  return g.insideMin <= v;
}

// Tests the material as it was when the grid was built, not what cutDisc has left, so an already
// cut cell still counts. The radius is in cells.
bool discTouchesMaterial(const AdaptiveGrid& g, Vec2 p, double rCells) {
  if (g.nx == 0) return false;
  double e = (p.y - g.origin.y) / g.cell, o = (p.x - g.origin.x) / g.cell;
  bool found = false;
  double lo = std::max(std::ceil(e - rCells), 0.0);
  double hi = std::min(std::floor(e + rCells), static_cast<double>(g.ny - 1));
  if (!(lo <= hi)) return false;
  for (auto iy = static_cast<std::int64_t>(lo); iy <= static_cast<std::int64_t>(hi) && !found;
       ++iy) {
    double sq = rCells * rCells - (static_cast<double>(iy) - e) * (static_cast<double>(iy) - e);
    // A row that only touches the disc is still tested at the centre column, when that falls on a
    // cell.
    double half = sq > 0 ? std::sqrt(sq) : 0;
    double c0 = std::max(std::ceil(o - half), 0.0);
    double c1 = std::min(std::floor(o + half), static_cast<double>(g.nx - 1));
    if (!(c0 <= c1)) continue;
    for (auto ix = static_cast<std::int64_t>(c0); ix <= static_cast<std::int64_t>(c1); ++ix)
      if (g.material[iy * g.nx + ix]) {
        found = true;
        break;
      }
  }
  return found;
}

// The tool centre may stand here and no uncut target is left in the counting disc. The inside test
// comes first because uncutNear is empty when the grid has no inside cell.
bool isClearCell(const AdaptiveGrid& g, std::int64_t i) {
  return g.inside[i] && g.uncutNear[i] == 0;
}

// A clear cell, not yet marked spent, with at least one inside neighbour that still has uncut
// targets around it: a place from which a pass can move into material.
bool isFrontierCell(const AdaptiveGrid& g, std::int64_t i) {
  if (i < 0 || i >= g.nx * g.ny || !isClearCell(g, i) || g.spent[i]) return false;
  std::int64_t ix = i % g.nx, iy = i / g.nx;
  for (int k = 0; k < 8; ++k) {
    std::int64_t x = ix + kDx[k], y = iy + kDy[k];
    if (!inGrid(g, x, y)) continue;
    std::int64_t j = x + y * g.nx;
    if (g.inside[j] && g.uncutNear[j] != 0) return true;
  }
  return false;
}

// The origin is the centre of cell 0, not its corner, so no half cell is added; cellNearest rounds
// to match.
Vec2 cellCentre(const AdaptiveGrid& g, std::int64_t i) {
  return {g.origin.x + static_cast<double>(i % g.nx) * g.cell,
          g.origin.y + static_cast<double>(i / g.nx) * g.cell};
}

std::int64_t cellNearest(const AdaptiveGrid& g, Vec2 p) {
  if (g.nx == 0) return -1;
  double rx = std::round((p.x - g.origin.x) / g.cell), ry = std::round((p.y - g.origin.y) / g.cell);
  if (!(rx >= 0 && rx <= static_cast<double>(g.nx - 1) && ry >= 0 &&
        ry <= static_cast<double>(g.ny - 1)))
    return -1;
  return static_cast<std::int64_t>(rx) + static_cast<std::int64_t>(ry) * g.nx;
}

std::int64_t nearestClearCell(const AdaptiveGrid& g, Vec2 p) {
  if (g.nx == 0 || !g.hasInside) return -1;
  std::int64_t c = cellNearest(g, p);
  if (c < 0) return -1;
  if (isClearCell(g, c)) return c;
  std::int64_t ix = c % g.nx, iy = c / g.nx, best = -1;
  double bestD = std::numeric_limits<double>::infinity();
  // When p's own cell is not clear, only the 7 by 7 block around it is searched; -1 means none is
  // that close.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      std::int64_t x = ix + dx, y = iy + dy;
      if (!inGrid(g, x, y)) continue;
      std::int64_t j = x + y * g.nx;
      if (!isClearCell(g, j)) continue;
      double d = lengthSquared(cellCentre(g, j) - p);
      if (d < bestD) {
        bestD = d;
        best = j;
      }
    }
  return best;
}

// Spreads from start through clear cells, so the frontier cell found can be reached through
// cleared area. Nearest is meant in steps, a diagonal counting as one, not in straight distance.
std::int64_t nearestFrontierByFlood(AdaptiveGrid& g, std::int64_t start) {
  if (start < 0 || g.stamp.empty()) return -1;
  std::int32_t s = nextSearchStamp(g);
  std::vector<std::int64_t> queue{start};
  g.stamp[start] = s;
  // Walked by index, because the loop appends to the queue while reading it.
  for (std::size_t r = 0; r < queue.size(); ++r) {
    std::int64_t c = queue[r];
    if (isFrontierCell(g, c)) return c;
    std::int64_t ix = c % g.nx, iy = c / g.nx;
    for (int k = 0; k < 8; ++k) {
      std::int64_t x = ix + kDx[k], y = iy + kDy[k];
      if (!inGrid(g, x, y)) continue;
      std::int64_t j = x + y * g.nx;
      if (g.stamp[j] == s || !isClearCell(g, j)) continue;
      g.stamp[j] = s;
      queue.push_back(j);
    }
  }
  return -1;
}

// Scans the whole grid by straight distance and does not ask whether cleared area leads to the
// result, unlike the flood above.
std::int64_t nearestFrontierCell(const AdaptiveGrid& g, Vec2 p) {
  if (g.nx == 0 || !g.hasInside) return -1;
  std::int64_t best = -1;
  double bestD = std::numeric_limits<double>::infinity();
  const std::int64_t n = g.nx * g.ny;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!isFrontierCell(g, i)) continue;
    double d = lengthSquared(cellCentre(g, i) - p);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Collects the frontier cells connected to start in order of steps, so the last one is a farthest
// one unless the size limit stops the search. The parent links lead from any of them back to
// start, whose parent is -1. The start itself is not tested for being a frontier cell.
void frontierChain(AdaptiveGrid& g, std::int64_t start, std::vector<std::int32_t>& chain) {
  chain.clear();
  if (start < 0 || g.stamp.empty()) return;
  std::int32_t s = nextSearchStamp(g);
  chain.push_back(static_cast<std::int32_t>(start));
  g.stamp[start] = s;
  g.parent[start] = -1;
  for (std::size_t r = 0; r < chain.size() && chain.size() < 200000; ++r) {
    std::int64_t c = chain[r];
    std::int64_t ix = c % g.nx, iy = c / g.nx;
    for (int k = 0; k < 8; ++k) {
      std::int64_t x = ix + kDx[k], y = iy + kDy[k];
      if (!inGrid(g, x, y)) continue;
      std::int64_t j = x + y * g.nx;
      if (g.stamp[j] == s || !isFrontierCell(g, j)) continue;
      g.stamp[j] = s;
      g.parent[j] = static_cast<std::int32_t>(c);
      chain.push_back(static_cast<std::int32_t>(j));
    }
  }
}

// Unit direction towards the uncut material around cell i: each neighbour within three cells pulls
// with its uncutNear count. The result is zero when there is no pull or the pulls cancel out.
Vec2 engagementGradient(const AdaptiveGrid& g, std::int64_t i) {
  std::int64_t ix = i % g.nx, iy = i / g.nx;
  Vec2 sum{0, 0};
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      if (dx == 0 && dy == 0) continue;
      std::int64_t x = ix + dx, y = iy + dy;
      if (!inGrid(g, x, y)) continue;
      double u = g.uncutNear[x + y * g.nx];
      sum = sum +
            (u / std::sqrt(static_cast<double>(dx * dx + dy * dy))) * Vec2{double(dx), double(dy)};
    }
  double len = length(sum);
  return len > 1e-9 ? sum / len : Vec2{0, 0};
}

// Picks the end of the frontier chain through a from which a pass keeps the material on the wanted
// side; q breaks ties.
std::int64_t chooseChainStart(AdaptiveGrid& g, std::int64_t a, bool climb, Vec2 q) {
  std::vector<std::int32_t> chain;
  frontierChain(g, a, chain);
  if (chain.empty()) return a;
  // The farthest cell from any start is taken as one end, and the farthest from that as the other.
  // The second search also rewrites the parent links, so they now lead from e back to c.
  std::int64_t c = chain.back();
  frontierChain(g, c, chain);
  std::int64_t e = chain.back();
  std::vector<std::int64_t> L;
  for (std::int64_t k = e; k >= 0; k = g.parent[k]) {
    L.push_back(k);
    if (k == c) break;
  }
  if (L.size() < 4) return a;
  // Directions are taken over up to eight steps, since a single step on the grid can only point
  // eight ways. L runs from e to c, so u lies near e and h near c.
  std::size_t k = std::min<std::size_t>(L.size() - 1, 8);
  Vec2 u = cellCentre(g, L[k]);
  Vec2 h = cellCentre(g, L[L.size() - 1 - k]);
  // The cross product is positive when the chain leaves an end with the uncut material on its
  // right, the side wanted for climb; the sign flips it otherwise. Material towards +x and travel
  // towards +y gives 1.
  double s = climb ? 1 : -1;
  Vec2 cc = cellCentre(g, c), ec = cellCentre(g, e);
  double G = s * cross(engagementGradient(g, c), h - cc);
  double J = s * cross(engagementGradient(g, e), u - ec);
  // An end wins outright when it alone has the material on the wanted side. If both or neither do,
  // the end nearer to q is taken, and c when they are equally far.
  if (G > 0 && J <= 0) return c;
  if (G <= 0 && J > 0) return e;
  return lengthSquared(ec - q) < lengthSquared(cc - q) ? e : c;
}

}  // namespace torlen
