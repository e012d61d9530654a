#include "toolpaths/stock/stock_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/core/float_text.h"
#include "toolpaths/stock/sample_walk.h"
#include "toolpaths/toolpath_grid.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr std::int64_t kBlockSide = 8;
constexpr std::size_t kDistanceBins = 4096;
// A distance bin that holds more than one k, or a k too large to store.
constexpr std::uint16_t kUnsettledBin = 0xffff;

// The cells first..last (inclusive) of the index range [lo, hi] in cell units, held to the grid;
// none when the range misses it or is NaN.
struct IndexSpan {
  std::int64_t first = 0, last = -1;
};

IndexSpan indexSpan(double lo, double hi, std::int64_t count) {
  if (count <= 0 || !(hi >= 0) || !(lo <= static_cast<double>(count - 1))) return {};
  return {cellFloor(lo, 0, 1, count), cellFloor(hi, 0, 1, count)};
}

std::int64_t blockOf(const StockModel& m, std::int64_t i, std::int64_t j) {
  return (j / kBlockSide) * m.blocksX + i / kBlockSide;
}

// The cell rule: the tool's surface at distance d from its axis with the tip at z, where it lies
// below the cell.
void lowerCell(StockModel& m, std::int64_t i, std::int64_t j, double d, double z, double t) {
  if (!(d <= t)) return;
  double k = std::ceil(d / m.step);
  auto n = static_cast<double>(m.profile.size() - 1);
  if (!(k <= n)) return;
  double rise = m.profile[static_cast<std::size_t>(k)];
  if (rise == kInf) return;
  float& v = m.grid->data[static_cast<std::size_t>(j * m.grid->w + i)];
  auto lowered = static_cast<float>(rise + z);
  if (!(lowered < v)) return;
  std::int64_t b = blockOf(m, i, j);
  if (v >= m.blockMax[static_cast<std::size_t>(b)]) m.dirty[static_cast<std::size_t>(b)] = 1;
  v = lowered;
}

// The level move with a monotone profile: every cell within t of the move, at its exact distance
// from it, in one pass over the rows.
void stampLevel(StockModel& m, Vec3 a, Vec3 b, double t) {
  const HeightGrid& g = *m.grid;
  const double cell = g.cell;
  const std::int64_t n = static_cast<std::int64_t>(m.profile.size()) - 1;
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double z = a.z;
  IndexSpan rows = indexSpan((std::min(a.y, b.y) - t - g.oy) / cell,
                             (std::max(a.y, b.y) + t - g.oy) / cell, g.h);
  for (std::int64_t j = rows.first; j <= rows.last; ++j) {
    const double yc = g.oy + (static_cast<double>(j) + 0.5) * cell;
    double xlow = a.x, xhigh = a.x;
    if (len2 > 1e-18 && std::abs(dy) > 1e-12) {
      double u1 = (yc - t - a.y) / dy, u2 = (yc + t - a.y) / dy;
      if (u1 > u2) std::swap(u1, u2);
      u1 = std::max(u1, 0.0);
      u2 = std::min(u2, 1.0);
      if (!(u1 <= u2)) continue;
      xlow = a.x + u1 * dx;
      xhigh = a.x + u2 * dx;
      if (xlow > xhigh) std::swap(xlow, xhigh);
    } else {
      if (std::abs(yc - a.y) > t) continue;
      if (len2 > 1e-18) {
        xlow = std::min(a.x, a.x + dx);
        xhigh = std::max(a.x, a.x + dx);
      }
    }
    double dmin = (a.y - yc) * (b.y - yc) <= 0
                      ? 0
                      : std::max(0.0, std::min(std::abs(a.y - yc), std::abs(b.y - yc)) - 1e-9);
    double k0 = std::ceil(dmin / m.step);
    if (!(k0 <= static_cast<double>(n))) continue;
    const auto bound = static_cast<float>(m.suffixMin[static_cast<std::size_t>(k0)] + z);
    IndexSpan cols = indexSpan((xlow - t - g.ox) / cell, (xhigh + t - g.ox) / cell, g.w);
    const float* row = g.data.data() + j * g.w;
    for (std::int64_t i = cols.first; i <= cols.last; ++i) {
      if (bound >= row[i]) continue;
      const double xc = g.ox + (static_cast<double>(i) + 0.5) * cell;
      double px = a.x, py = a.y;
      if (len2 > 1e-18) {
        double u = std::clamp(((xc - a.x) * dx + (yc - a.y) * dy) / len2, 0.0, 1.0);
        px = a.x + u * dx;
        py = a.y + u * dy;
      }
      const double ex = xc - px, ey = yc - py;
      lowerCell(m, i, j, std::sqrt(ex * ex + ey * ey), z, t);
    }
  }
}

// The lowest the tool's surface can be over the bin of squared distances from its axis that d2
// falls in; +infinity beyond its reach (a tool of no radius has one bin).
double binFloorAt(const StockModel& m, double d2) {
  const double bin = d2 * m.binScale;
  if (!(bin < static_cast<double>(m.binFloor.size()))) return kInf;
  return m.binFloor[static_cast<std::size_t>(bin)];
}

// Any other move: the tool's disc at half-cell steps along it. Per sample, a block of cells is
// passed over when the tool's surface stays above its highest cell. With a monotone profile the
// samples go from the lower end up, so that a cell no nearer to a sample than to the one before
// it (whose tip was no higher) cannot be lowered again, and is passed over too.
void stampDiscs(StockModel& m, Vec3 a, Vec3 b, double t) {
  const HeightGrid& g = *m.grid;
  const double cell = g.cell;
  const Rect gridBox{g.ox, g.oy, g.ox + static_cast<double>(g.w) * cell,
                     g.oy + static_cast<double>(g.h) * cell};
  SampleWalk walk = sampleWalk(a, b, cell / 2, grownRect(gridBox, t + cell));
  if (walk.last < walk.first) return;
  // Squared distances surely within t, and surely beyond it.
  const double withinLow = t * t * (1 - 1e-12), withinHigh = t * t * (1 + 1e-12);
  // Well above the rounding of squared distances within a block's reach, so that a block found
  // behind a sample by the sum below has every cell's computed distances in the same order.
  const double orderMargin = 1e-9 * (1 + (t + 2 * cell) * (t + 2 * cell));
  const double n = static_cast<double>(m.profile.size() - 1);
  const auto beyond = static_cast<std::int32_t>(m.profile.size());
  const auto lastBin = static_cast<std::int64_t>(m.binK.size()) - 1;
  const std::uint16_t* binK = m.binK.data();
  const double* floors = m.binFloor.data();
  const double floorScale = m.binScale;
  const auto lastFloor = static_cast<std::int64_t>(m.binFloor.size()) - 1;
  const double binKScale = m.binKScale;
  const double* heights = m.heights.data();
  float* data = m.grid->data.data();
  const double* columnCentres = m.columnCentres.data();
  const double* rowCentres = m.rowCentres.data();
  const bool downwards = m.monotone && b.z < a.z;
  const std::int64_t count = walk.last - walk.first + 1;
  Vec3 q;
  for (std::int64_t taken = 0; taken < count; ++taken) {
    const Vec3 p = walk.at(downwards ? walk.last - taken : walk.first + taken);
    const bool behind = m.monotone && taken > 0 && p.z >= q.z;
    // |c - p|^2 - |c - q|^2 = 2 (c - p) . (q - p) - |q - p|^2, at least 0 behind the sample;
    // taken about p, so that it rounds like the distances and not like the coordinates.
    const Vec2 toLast{q.x - p.x, q.y - p.y};
    const double apart = toLast.x * toLast.x + toLast.y * toLast.y;
    IndexSpan rows = indexSpan((p.y - t - g.oy) / cell - 1, (p.y + t - g.oy) / cell + 1, g.h);
    IndexSpan cols = indexSpan((p.x - t - g.ox) / cell - 1, (p.x + t - g.ox) / cell + 1, g.w);
    for (std::int64_t by = rows.first / kBlockSide;
         rows.first <= rows.last && by <= rows.last / kBlockSide; ++by) {
      const std::int64_t j0 = std::max(rows.first, by * kBlockSide);
      const std::int64_t j1 = std::min(rows.last, by * kBlockSide + kBlockSide - 1);
      const double y0 = g.oy + (static_cast<double>(j0) + 0.5) * cell;
      const double y1 = g.oy + (static_cast<double>(j1) + 0.5) * cell;
      const double gapY = std::max({0.0, y0 - p.y, p.y - y1});
      for (std::int64_t bx = cols.first / kBlockSide;
           cols.first <= cols.last && bx <= cols.last / kBlockSide; ++bx) {
        const std::int64_t i0 = std::max(cols.first, bx * kBlockSide);
        const std::int64_t i1 = std::min(cols.last, bx * kBlockSide + kBlockSide - 1);
        const double x0 = g.ox + (static_cast<double>(i0) + 0.5) * cell;
        const double x1 = g.ox + (static_cast<double>(i1) + 0.5) * cell;
        if (behind && 2 * (std::min((x0 - p.x) * toLast.x, (x1 - p.x) * toLast.x) +
                           std::min((y0 - p.y) * toLast.y, (y1 - p.y) * toLast.y)) -
                              apart >
                          orderMargin)
          continue;
        const double gapX = std::max({0.0, x0 - p.x, p.x - x1});
        const auto floorHere = static_cast<float>(binFloorAt(m, gapX * gapX + gapY * gapY) + p.z);
        const auto block = static_cast<std::size_t>(by * m.blocksX + bx);
        if (!(floorHere < m.blockMax[block])) continue;
        if (m.dirty[block]) {
          refreshStockBlock(m, static_cast<std::int64_t>(block));
          if (!(floorHere < m.blockMax[block])) continue;
        }
        // The cell rule of lowerCell, its k read from the distance bins where the bin settles it.
        const float top = m.blockMax[block];
        bool lowersTop = false;
        for (std::int64_t j = j0; j <= j1; ++j) {
          const double yc = rowCentres[j];
          const double dy = yc - p.y, dyq = yc - q.y;
          const double dy2 = dy * dy, dyq2 = dyq * dyq;
          float* row = data + j * g.w;
          for (std::int64_t i = i0; i <= i1; ++i) {
            const double ex = columnCentres[i] - p.x;
            const double d2 = ex * ex + dy2;
            if (!(d2 <= withinHigh)) continue;
            if (behind) {
              const double exq = columnCentres[i] - q.x;
              if (d2 >= exq * exq + dyq2) continue;
            }
            float& v = row[i];
            // The coarse bins first: most cells the tool's surface stays above are passed over
            // on them.
            const double low =
                floors[std::min(static_cast<std::int64_t>(d2 * floorScale), lastFloor)];
            if (!(static_cast<float>(low + p.z) < v)) continue;
            std::int32_t k = binK[std::min(static_cast<std::int64_t>(d2 * binKScale), lastBin)];
            if (k == kUnsettledBin || d2 > withinLow) {
              const double d = std::sqrt(d2);
              if (!(d <= t)) continue;
              const double exact = std::ceil(d / m.step);
              k = exact <= n ? static_cast<std::int32_t>(exact) : beyond;
            }
            const auto lowered = static_cast<float>(heights[k] + p.z);
            const bool lower = lowered < v;
            lowersTop |= lower & (v >= top);
            v = lower ? lowered : v;
          }
        }
        if (lowersTop) m.dirty[block] = 1;
      }
    }
    q = p;
  }
}

// The distance bins of a model with a profile.
void buildDistanceBins(StockModel& m) {
  m.heights = m.profile;
  m.heights.push_back(kInf);
  const auto n = static_cast<double>(m.profile.size() - 1);
  const double reach = n * m.step;
  m.binFloor.assign(1, m.suffixMin[0]);
  if (reach > 0) {
    // Two bins more than fill the reach, for squared distances rounded past it.
    m.binScale = static_cast<double>(kDistanceBins) / (reach * reach);
    m.binFloor.resize(kDistanceBins + 2);
    for (std::size_t b = 0; b < m.binFloor.size(); ++b) {
      const double d = std::sqrt(static_cast<double>(b) / m.binScale);
      const double k = std::ceil(std::max(0.0, d - 1e-9) / m.step);
      m.binFloor[b] = k <= n ? m.suffixMin[static_cast<std::size_t>(k)] : kInf;
    }
  }
  // ceil(sqrt(d2) / step) rises with d2, so where it is one k at both ends of a bin (widened
  // past the rounding of d2 * binKScale) it is that k for every d2 of the bin.
  const double fine = std::clamp(n * n / 4, static_cast<double>(kDistanceBins), 262144.0);
  m.binKScale = reach > 0 ? fine / (reach * reach) : 0;
  m.binK.assign(reach > 0 ? static_cast<std::size_t>(fine) + 2 : 1, kUnsettledBin);
  const auto past = static_cast<double>(m.profile.size());
  for (std::size_t b = 0; reach > 0 && past < kUnsettledBin && b < m.binK.size(); ++b) {
    const double lo = static_cast<double>(b) / m.binKScale * (1 - 1e-12);
    const double hi = static_cast<double>(b + 1) / m.binKScale * (1 + 1e-12);
    const double kLo = std::ceil(std::sqrt(lo) / m.step), kHi = std::ceil(std::sqrt(hi) / m.step);
    if (kLo > n)
      m.binK[b] = static_cast<std::uint16_t>(past);
    else if (kLo == kHi)
      m.binK[b] = static_cast<std::uint16_t>(kLo);
  }
}

bool finitePoint(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

std::vector<double> toolProfile(const Tool& tool, double step) {
  double radius = toolRadius(tool);
  double n = radius > 0 ? std::ceil(radius / step) : 0;
  if (!(n < static_cast<double>(kMaxProfileEntries)))
    throw ValueError("Stock model: the tool is too wide (" + formatFloat(tool.diameter) + " mm)");
  std::vector<double> profile(static_cast<std::size_t>(n) + 1);
  for (std::size_t i = 0; i < profile.size(); ++i)
    profile[i] = toolHeightAt(tool, static_cast<double>(i) * step);
  return profile;
}

std::vector<ToolRing> toolRings(const Tool& tool) {
  std::vector<ToolRing> rings;
  double radius = toolRadius(tool);
  if (!(radius > 1e-9)) return rings;
  for (int m = 16; m >= 1; --m) {
    double r = m * radius / 16;
    double h = toolHeightAt(tool, r);
    if (h == kInf) continue;
    ToolRing ring;
    ring.height = h;
    for (int k = 0; k < 16; ++k) ring.points[k] = pointOnCircle({0, 0}, r, k * kPi / 8);
    rings.push_back(ring);
  }
  return rings;
}

StockModel newStockModel(HeightGridRef grid, std::vector<double> profile, double step) {
  StockModel m;
  m.grid = std::move(grid);
  m.profile = std::move(profile);
  m.step = step;
  m.suffixMin.resize(m.profile.size());
  double least = kInf;
  for (std::size_t i = m.profile.size(); i-- > 0;) {
    if (m.profile[i] < least) least = m.profile[i];
    m.suffixMin[i] = least;
  }
  for (std::size_t i = 1; i < m.profile.size(); ++i)
    if (m.profile[i - 1] > m.profile[i]) m.monotone = false;
  if (!m.profile.empty()) buildDistanceBins(m);
  const HeightGrid& g = *m.grid;
  m.columnCentres.resize(static_cast<std::size_t>(std::max<std::int64_t>(g.w, 0)));
  for (std::size_t i = 0; i < m.columnCentres.size(); ++i)
    m.columnCentres[i] = g.ox + (static_cast<double>(i) + 0.5) * g.cell;
  m.rowCentres.resize(static_cast<std::size_t>(std::max<std::int64_t>(g.h, 0)));
  for (std::size_t j = 0; j < m.rowCentres.size(); ++j)
    m.rowCentres[j] = g.oy + (static_cast<double>(j) + 0.5) * g.cell;
  m.blocksX = (g.w + kBlockSide - 1) / kBlockSide;
  m.blocksY = (g.h + kBlockSide - 1) / kBlockSide;
  m.blockMax.assign(static_cast<std::size_t>(m.blocksX * m.blocksY),
                    -std::numeric_limits<float>::infinity());
  m.dirty.assign(m.blockMax.size(), 0);
  for (std::int64_t j = 0; j < g.h; ++j) {
    for (std::int64_t i = 0; i < g.w; ++i) {
      float v = g.data[static_cast<std::size_t>(j * g.w + i)];
      float& top = m.blockMax[static_cast<std::size_t>(blockOf(m, i, j))];
      if (v > top) top = v;
    }
  }
  return m;
}

void refreshStockBlock(StockModel& m, std::int64_t b) {
  const HeightGrid& g = *m.grid;
  const std::int64_t by = b / m.blocksX, bx = b % m.blocksX;
  float top = -std::numeric_limits<float>::infinity();
  for (std::int64_t j = kBlockSide * by; j < std::min(g.h, kBlockSide * by + kBlockSide); ++j) {
    for (std::int64_t i = kBlockSide * bx; i < std::min(g.w, kBlockSide * bx + kBlockSide); ++i) {
      float v = g.data[static_cast<std::size_t>(j * g.w + i)];
      if (v > top) top = v;
    }
  }
  m.blockMax[static_cast<std::size_t>(b)] = top;
  m.dirty[static_cast<std::size_t>(b)] = 0;
}

double stockMaxInRect(StockModel& m, Vec2 lo, Vec2 hi) {
  if (m.blocksX == 0 || m.blocksY == 0) return -kInf;
  const HeightGrid& g = *m.grid;
  const double side = g.cell * kBlockSide;
  const std::int64_t bx0 = cellFloor(lo.x, g.ox, side, m.blocksX);
  const std::int64_t bx1 = cellFloor(hi.x, g.ox, side, m.blocksX);
  const std::int64_t by0 = cellFloor(lo.y, g.oy, side, m.blocksY);
  const std::int64_t by1 = cellFloor(hi.y, g.oy, side, m.blocksY);
  float top = -std::numeric_limits<float>::infinity();
  for (std::int64_t by = by0; by <= by1; ++by) {
    for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
      std::int64_t b = by * m.blocksX + bx;
      if (m.dirty[static_cast<std::size_t>(b)]) refreshStockBlock(m, b);
      float v = m.blockMax[static_cast<std::size_t>(b)];
      if (v > top) top = v;
    }
  }
  return top;
}

void stampSegment(StockModel& m, Vec3 a, Vec3 b) {
  if (m.profile.empty() || !m.grid || m.grid->w <= 0 || m.grid->h <= 0) return;
  if (!finitePoint(a) || !finitePoint(b)) return;
  const auto n = static_cast<std::int64_t>(m.profile.size()) - 1;
  // Reach shrinking: beyond radius k step the tool's surface stays above the highest material
  // near the move, so only the part of the tool within it can cut.
  double t = static_cast<double>(n) * m.step;
  const double zMin = std::min(a.z, b.z);
  for (int round = 0; round < 3; ++round) {
    double highest = stockMaxInRect(m, {std::min(a.x, b.x) - t, std::min(a.y, b.y) - t},
                                    {std::max(a.x, b.x) + t, std::max(a.y, b.y) + t});
    double depth = highest - zMin;
    if (!(depth > m.suffixMin[0])) return;
    auto first = std::lower_bound(m.suffixMin.begin(), m.suffixMin.end(), depth);
    double reach = static_cast<double>(first - m.suffixMin.begin() - 1) * m.step;
    if (reach >= t - 1e-12) break;
    t = reach;
  }
  if (std::abs(a.z - b.z) < 1e-9 && m.monotone)
    stampLevel(m, a, b, t);
  else
    stampDiscs(m, a, b, t);
}

}  // namespace torlen
