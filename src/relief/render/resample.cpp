/*
 * Resamples height grids with an optional coverage mask by scaling, rotation or a free mapping.
 * Exact scaling builds one set of filter taps per axis and applies them together; rotation and
 * coarse scaling map target cells back to source positions and sample there. Both routes produce a
 * coverage and a height already multiplied by it, and hand them to writeSampledCell. With a step
 * above 1 the mapped route samples a sparse lattice and interpolates between its points, giving up
 * accuracy for speed.
 */
#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "relief/render/render_steps.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

constexpr double kResamplePi = 3.141592653589793;

// Checks the size before allocating. The origin and cell are copied from like, so a caller that
// changes the scale or place has to correct them.
HeightGridRef resultGrid(const HeightGrid& like, std::int64_t w, std::int64_t h) {
  checkGridSize(static_cast<double>(w), static_cast<double>(h));
  auto grid = std::make_shared<HeightGrid>();
  grid->w = w;
  grid->h = h;
  grid->ox = like.ox;
  grid->oy = like.oy;
  grid->cell = like.cell;
  grid->data.assign(static_cast<std::size_t>(w * h), 0.0f);
  return grid;
}

void writeSampledCell(GridWithMask& out, std::size_t at, double w, double v, bool wantMask) {
  // Written this way round so that a NaN weight is rejected too. A rejected cell keeps height 0
  // and, where there is a mask, mask 0.
  if (!(w >= kMinCoverage)) return;
  // The height is not divided by the coverage: a cell half covered by height 4 is stored as 2.
  out.grid->data[at] = static_cast<float>(v);
  if (wantMask) out.mask[at] = coverageByte(w);
}

std::int64_t scaledSide(std::int64_t n, double s) {
  // A side never drops below one cell: 3 cells at 0.1 round to 0 and become 1.
  return static_cast<std::int64_t>(std::max(1.0, std::round(static_cast<double>(n) * s)));
}

}  // namespace

GridWithMask resampleGridMappedWith(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                                    std::int64_t newW, std::int64_t newH, CellMapFn map,
                                    const void* context, std::int64_t step, bool clampEdges,
                                    bool wantMask) {
  GridWithMask out;
  out.grid = resultGrid(grid, newW, newH);
  if (wantMask) out.mask.assign(out.grid->data.size(), 0);
  if (step <= 1) {
    for (std::int64_t i = 0; i < newH; ++i) {
      for (std::int64_t j = 0; j < newW; ++j) {
        const Vec2 s = map(context, {static_cast<double>(j) + 0.5, static_cast<double>(i) + 0.5});
        const auto [w, v] = bilinearMaskedSample(grid, mask, s.x, s.y, clampEdges);
        writeSampledCell(out, static_cast<std::size_t>(j + i * newW), w, v, wantMask);
      }
    }
    return out;
  }
  // One more lattice point than whole steps need, so k + 1 is valid for every cell. For newW 10
  // and step 4 the points are 0, 4, 8 and 9, the last one pulled in to the edge.
  const std::int64_t lw = (newW - 1) / step + 2;
  const std::int64_t lh = (newH - 1) / step + 2;
  std::vector<std::pair<double, double>> lattice(static_cast<std::size_t>(lw * lh));
  for (std::int64_t l = 0; l < lh; ++l) {
    const std::int64_t y = std::min(l * step, newH - 1);
    for (std::int64_t k = 0; k < lw; ++k) {
      const std::int64_t x = std::min(k * step, newW - 1);
      const Vec2 s = map(context, {static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5});
      lattice[static_cast<std::size_t>(k + l * lw)] =
          bilinearMaskedSample(grid, mask, s.x, s.y, clampEdges);
    }
  }
  // Finds the lattice interval of x and the fraction within it. With n 10 and step 4, x = 9 lies
  // in the interval from 8 to 9 and gets fraction 1. When both ends meet at the last cell, the
  // fraction is 0, which avoids dividing by zero.
  const auto along = [step](std::int64_t x, std::int64_t n, std::int64_t& k, double& f) {
    k = x / step;
    const std::int64_t a = k * step;
    const std::int64_t b = std::min((k + 1) * step, n - 1);
    f = a < b ? static_cast<double>(x - a) / static_cast<double>(b - a) : 0.0;
  };
  // Each column's lattice cell and fraction, found once for every row.
  std::vector<std::int64_t> columnCell(static_cast<std::size_t>(newW));
  std::vector<double> columnFraction(static_cast<std::size_t>(newW));
  for (std::int64_t x = 0; x < newW; ++x)
    along(x, newW, columnCell[static_cast<std::size_t>(x)],
          columnFraction[static_cast<std::size_t>(x)]);
  for (std::int64_t y = 0; y < newH; ++y) {
    std::int64_t l = 0;
    double fy = 0;
    along(y, newH, l, fy);
    const std::pair<double, double>* row0 = &lattice[static_cast<std::size_t>(l * lw)];
    const std::pair<double, double>* row1 = row0 + lw;
    const std::size_t rowStart = static_cast<std::size_t>(y * newW);
    for (std::int64_t x = 0; x < newW; ++x) {
      const std::int64_t k = columnCell[static_cast<std::size_t>(x)];
      const double fx = columnFraction[static_cast<std::size_t>(x)];
      const auto& p00 = row0[k];
      const auto& p10 = row0[k + 1];
      const auto& p01 = row1[k];
      const auto& p11 = row1[k + 1];
      const double a = (1 - fx) * (1 - fy), b = fx * (1 - fy), c = (1 - fx) * fy, d = fx * fy;
      // Coverage and premultiplied height are blended with the same four weights, which sum to 1.
      const double w = p00.first * a + p10.first * b + p01.first * c + p11.first * d;
      const double v = p00.second * a + p10.second * b + p01.second * c + p11.second * d;
      writeSampledCell(out, rowStart + static_cast<std::size_t>(x), w, v, wantMask);
    }
  }
  return out;
}

FilterTaps scaleFilterTaps(std::int64_t n, std::int64_t count, double scale) {
  FilterTaps taps;
  taps.offsets.reserve(static_cast<std::size_t>(count) + 1);
  taps.offsets.push_back(0);
  const double nd = static_cast<double>(n);
  for (std::int64_t i = 0; i < count; ++i) {
    const double id = static_cast<double>(i);
    // Shrinking averages every source cell under the target cell. At scale 0.5, target cell 1
    // covers 2 to 4 and takes cells 2 and 3 with weight 0.5 each.
    if (scale < 1) {
      const double lo = id / scale;
      const double hi = (id + 1) / scale;
      // The tolerance keeps rounding noise from adding a sliver of a neighbour: an end at
      // 4.0000000001 still stops before cell 4.
      const double kFirst = std::floor(lo + 1e-9);
      const double kEnd = std::ceil(hi - 1e-9);  // one past the last cell of the box
      // Cells inside the source one by one; the part past the end as one weight on the last.
      const double inside = std::min(kEnd, nd);
      if (kFirst < inside) {
        const auto e = static_cast<std::int64_t>(inside);
        for (auto k = static_cast<std::int64_t>(std::max(0.0, kFirst)); k < e; ++k) {
          const double kd = static_cast<double>(k);
          const double w = (std::min(hi, kd + 1) - std::max(lo, kd)) * scale;
          if (!(w > 0)) continue;
          taps.indices.push_back(k);
          taps.weights.push_back(w);
        }
      }
      // The target may reach past the source after rounding. With 5 cells at 0.5 there are 3
      // targets, and the last covers 4 to 6: cell 4 gets 0.5 from inside and another 0.5 here, so
      // the weights still sum to 1.
      if (kEnd > nd) {
        const double w = (std::min(hi, kEnd) - std::max({lo, nd, kFirst})) * scale;
        if (w > 0) {
          taps.indices.push_back(n - 1);
          taps.weights.push_back(w);
        }
      }
    } else {
      // Enlarging interpolates between cell centres: at scale 2, target cell 1 sits at 1.5 / 2 -
      // 0.5 = 0.25, between cells 0 and 1.
      pushLinearTaps(taps, (id + 0.5) / scale - 0.5, n);
    }
    taps.offsets.push_back(static_cast<std::int64_t>(taps.indices.size()));
  }
  return taps;
}

GridWithMask applyFilterTaps(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                             const FilterTaps& columns, const FilterTaps& rows, bool wantMask) {
  // offsets holds one entry more than there are target cells. The indices are used without a range
  // check, so the taps must have been built for this grid's sides.
  const auto nw = static_cast<std::int64_t>(columns.offsets.size()) - 1;
  const auto nh = static_cast<std::int64_t>(rows.offsets.size()) - 1;
  GridWithMask out;
  out.grid = resultGrid(grid, nw, nh);
  if (wantMask) out.mask.assign(out.grid->data.size(), 0);
  const bool masked = !mask.empty();
  for (std::int64_t r = 0; r < nh; ++r) {
    const auto ra = static_cast<std::size_t>(rows.offsets[static_cast<std::size_t>(r)]);
    const auto rb = static_cast<std::size_t>(rows.offsets[static_cast<std::size_t>(r) + 1]);
    for (std::int64_t q = 0; q < nw; ++q) {
      const auto ca = static_cast<std::size_t>(columns.offsets[static_cast<std::size_t>(q)]);
      const auto cb = static_cast<std::size_t>(columns.offsets[static_cast<std::size_t>(q) + 1]);
      double cov = 0;
      double val = 0;
      for (std::size_t i = ra; i < rb; ++i) {
        const std::int64_t a = rows.indices[i];
        for (std::size_t j = ca; j < cb; ++j) {
          const auto at = static_cast<std::size_t>(columns.indices[j] + a * grid.w);
          const double w = rows.weights[i] * columns.weights[j];
          if (masked) {
            // Masked-out cells add neither coverage nor height, and the weights are not spread
            // over the rest. Two taps of 0.5 with one masked out give coverage 0.5 and half the
            // other cell's height.
            if (mask[at] == 0) continue;
            cov += maskByteWeight(mask[at]) * w;
          } else {
            cov += w;
          }
          val += static_cast<double>(grid.data[at]) * w;
        }
      }
      writeSampledCell(out, static_cast<std::size_t>(q + r * nw), cov, val, wantMask);
    }
  }
  return out;
}

GridWithMask resampleGridScaled(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                                double sx, double sy, std::int64_t step) {
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) {
    throw ValueError("scale factor is invalid");
  }
  // Runs on doubles because scaledSide casts to int64, which a huge product would not fit.
  checkGridSize(std::max(1.0, std::round(static_cast<double>(grid.w) * sx)),
                std::max(1.0, std::round(static_cast<double>(grid.h) * sy)));
  const std::int64_t newW = scaledSide(grid.w, sx);
  const std::int64_t newH = scaledSide(grid.h, sy);
  const bool wantMask = !mask.empty();
  // A coarse step gives up the box filter for point samples on a lattice; the resulting size is
  // the same either way.
  if (step < 2) {
    return applyFilterTaps(grid, mask, scaleFilterTaps(grid.w, newW, sx),
                           scaleFilterTaps(grid.h, newH, sy), wantMask);
  }
  const Vec2 scale{sx, sy};
  return resampleGridMapped(
      grid, mask, newW, newH, [scale](Vec2 p) { return placeFootprintWorld(p, scale); }, step, true,
      wantMask);
}

PlacedGrid rotateGrid(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                      std::int64_t cellX, std::int64_t cellY, double angle, std::int64_t step) {
  if (!std::isfinite(angle)) throw ValueError("rotation angle is invalid");
  const double c = std::cos(angle * kResamplePi / 180);
  const double s = std::sin(angle * kResamplePi / 180);
  const double w = static_cast<double>(grid.w);
  const double h = static_cast<double>(grid.h);
  // The box around the turned field. At 90 degrees the cosine comes out as a tiny non-zero number,
  // and without the 1e-6 a 10 x 4 field could become 5 wide instead of 4.
  const double nwd = std::max(1.0, std::ceil(std::abs(c * w) + std::abs(s * h) - 1e-6));
  const double nhd = std::max(1.0, std::ceil(std::abs(s * w) + std::abs(c * h) - 1e-6));
  checkGridSize(nwd, nhd);
  const auto newW = static_cast<std::int64_t>(nwd);
  const auto newH = static_cast<std::int64_t>(nhd);
  AffineCellRecord record;
  // The centre of the new box is paired with the centre of the source, so the field turns about
  // its middle.
  record.x0 = nwd / 2;
  record.y0 = nhd / 2;
  record.t0 = w / 2;
  record.t1 = h / 2;
  record.c = c;
  record.s = s;
  // A mask is asked for even when the input has none, because the corners of the box lie outside
  // the field and the trimming below depends on it.
  GridWithMask r = resampleGridMapped(
      grid, mask, newW, newH, [&record](Vec2 p) { return affineCellMap(p, record); }, step, false,
      true);
  // Keeps the centre in place, to the nearest cell: a field 10 wide at column 20 that becomes 4
  // wide starts at 5 + 20 - 2 = 23.
  const std::int64_t bx = nearestCell(w / 2 + static_cast<double>(cellX) - nwd / 2);
  const std::int64_t by = nearestCell(h / 2 + static_cast<double>(cellY) - nhd / 2);
  std::int64_t c0 = newW, r0 = newH, c1 = -1, r1 = -1;
  for (std::int64_t y = 0; y < newH; ++y) {
    for (std::int64_t x = 0; x < newW; ++x) {
      if (r.mask[static_cast<std::size_t>(x + y * newW)] == 0) continue;
      c0 = std::min(c0, x);
      c1 = std::max(c1, x);
      r0 = std::min(r0, y);
      r1 = std::max(r1, y);
    }
  }
  PlacedGrid out;
  // No cell was covered, so there is nothing to trim to and the whole box is returned.
  if (c1 < 0) {
    out.grid = std::move(r.grid);
    out.mask = std::move(r.mask);
    out.cellX = bx;
    out.cellY = by;
    return out;
  }
  const std::int64_t cw = c1 - c0 + 1;
  const std::int64_t ch = r1 - r0 + 1;
  out.grid = resultGrid(grid, cw, ch);
  out.mask.assign(static_cast<std::size_t>(cw * ch), 0);
  for (std::int64_t y = 0; y < ch; ++y) {
    const auto from = static_cast<std::size_t>(c0 + (y + r0) * newW);
    const auto to = static_cast<std::size_t>(y * cw);
    std::copy_n(r.grid->data.begin() + static_cast<std::ptrdiff_t>(from), cw,
                out.grid->data.begin() + static_cast<std::ptrdiff_t>(to));
    std::copy_n(r.mask.begin() + static_cast<std::ptrdiff_t>(from), cw,
                out.mask.begin() + static_cast<std::ptrdiff_t>(to));
  }
  // Trimming c0 columns and r0 rows moves the corner by as much. The grid's own ox and oy are
  // still the source's; the new place is given only by these cells.
  out.cellX = bx + c0;
  out.cellY = by + r0;
  return out;
}

}  // namespace torlen
