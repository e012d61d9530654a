/*
 * Builds and edits the height field, coverage mask and integer cell offset that together place a
 * component on the relief's cell lattice. Operations that resize a field fill a new grid and mask
 * first, then swap them in along with the shifted offset, so the three stay in step and an earlier
 * throw leaves the component as it was. A mask is used only when it has one byte per cell;
 * otherwise the range, growing, raising and blur code takes every cell as covered. The blurs run
 * as row and column passes over folded Gaussian taps, and the mask-aware one divides two plain
 * blurs.
 */
#include "relief/grid_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/constants.h"
#include "base/errors.h"
#include "relief/grid_size.h"
#include "relief/render/render.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

// Past 2^52 cells from the relief origin a double no longer holds every cell number.
constexpr double kGridOpsFarCell = 4503599627370496.0;

// Past this many taps beyond the grid, the folded tail of the kernel is summed in closed form.
constexpr double kDirectTailTaps = 65536;

// The Gaussian's weights of offsets -m .. m, m = min(c, n - 1) with c = max(1, ceil(radius)),
// normalised over -c .. c. Taps past the grid read its edge cell, so the weights of offsets
// beyond ±m are added into the two end taps: the same sums, in at most 2n - 1 taps.
std::vector<double> foldedGaussianTaps(double radius, std::int64_t n) {
  const double c = std::max(1.0, std::ceil(radius));
  // n must be at least 1, or m would be negative. For radius 3 and n = 2, c is 3 and m is 1, so
  // three taps are kept: the weights 0.411 and 0.135 of offsets 2 and 3 form the tail, and the
  // result is about 0.365, 0.271, 0.365.
  const double m = std::min(c, static_cast<double>(n - 1));
  const double scale = 0.5 * radius * radius;
  const auto weight = [&](double j) { return std::exp(-(j * j) / scale); };
  const auto half = static_cast<std::int64_t>(m);
  std::vector<double> taps(static_cast<std::size_t>(2 * half + 1));
  double inner = 0;
  for (std::int64_t j = -half; j <= half; ++j) {
    const double k = weight(static_cast<double>(j));
    taps[static_cast<std::size_t>(j + half)] = k;
    inner += k;
  }
  // One side's weights of offsets m + 1 .. c.
  double tail = 0;
  // When the grid is wide enough, m equals c, the loop body never runs and the tail stays 0.
  if (c - m <= kDirectTailTaps) {
    for (double j = m + 1; j <= c; ++j) tail += weight(j);
  } else {
    // Euler-Maclaurin: the integral, the end corrections and the first two derivative terms.
    // Here the radius is above 65536, so the next term is below 1e-23 of the sum.
    const double s = radius / std::sqrt(2.0);
    // s * s equals scale, so weight(x) is exp(-(x / s)^2) and its integral from a to b is the erf
    // term below. d1 and d3 are its first and third derivatives.
    const double a = m + 1;
    const double b = c;
    const auto d1 = [&](double x) { return -2 * x / (s * s) * weight(x); };
    const auto d3 = [&](double x) {
      return (-8 * x * x * x / (s * s * s * s * s * s) + 12 * x / (s * s * s * s)) * weight(x);
    };
    tail = s * std::sqrt(kPi) / 2 * (std::erf(b / s) - std::erf(a / s)) +
           (weight(a) + weight(b)) / 2 + (d1(b) - d1(a)) / 12 - (d3(b) - d3(a)) / 720;
  }
  const double total = inner + 2 * tail;
  for (double& k : taps) k /= total;
  // With n = 1 the front and back are the same tap. It then gets both tails and comes to (1 + 2 *
  // tail) / total = 1, so a one-cell axis keeps its value.
  taps.front() += tail / total;
  taps.back() += tail / total;
  return taps;
}

bool maskMatches(const HeightGrid& grid, const std::vector<std::uint8_t>& mask) {
  // An empty mask does not match a grid that has cells, which is how callers come to treat it as
  // covering everything.
  return mask.size() == static_cast<std::size_t>(grid.w * grid.h);
}

}  // namespace

CellWindow cellWindow(const Relief& relief, const Rect& box) {
  const double cell = relief.cell;
  // Rounding the low side down and the high side up takes in each cell the box touches. With cell
  // 0.5 and the origin at 0, a box from 1.2 to 2.0 gives x0 = 2, x1 = 4 and w = 2.
  const double x0 = std::floor((box.minX - relief.ox) / cell);
  const double y0 = std::floor((box.minY - relief.oy) / cell);
  const double x1 = std::ceil((box.maxX - relief.ox) / cell);
  const double y1 = std::ceil((box.maxY - relief.oy) / cell);
  // Comparisons with NaN fail, so a NaN side stays NaN and is refused below.
  double w = x1 - x0;
  double h = y1 - y0;
  // A box of no width on a cell border gives 0 here, and an inverted box gives a negative size;
  // both become one cell starting at the low side.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // A far window can still be small, so its size alone would pass the check. Replacing the size
  // with infinity or NaN makes checkGridSize throw for the position too.
  if (!(std::abs(x0) <= kGridOpsFarCell)) w = std::isnan(x0) ? kNaN : kInf;
  if (!(std::abs(y0) <= kGridOpsFarCell)) h = std::isnan(y0) ? kNaN : kInf;
  checkGridSize(w, h);
  CellWindow win;
  // Converting a double outside the int64 range is undefined, so these casts must stay after the
  // check.
  win.x0 = static_cast<std::int64_t>(x0);
  win.y0 = static_cast<std::int64_t>(y0);
  win.w = static_cast<std::int64_t>(w);
  win.h = static_cast<std::int64_t>(h);
  // The origin comes from the rounded cell and not from the box corner, which keeps the new grid
  // lined up with the relief's cells.
  win.origin = {x0 * cell + relief.ox, y0 * cell + relief.oy};
  return win;
}

void placeComponentGrid(Component& c, HeightGridRef grid, std::vector<std::uint8_t> mask,
                        std::int64_t cellX, std::int64_t cellY, double base) {
  // A null grid gets the same error. The test comes before the loop, so a refused grid has not
  // been altered.
  if (!grid || (!mask.empty() && !maskMatches(*grid, mask))) {
    throw ValueError("component mask does not match its grid");
  }
  // The heights are raised in place, so any other holder of this grid sees the change as well.
  for (std::size_t i = 0; i < grid->data.size(); ++i) {
    if (mask.empty() || mask[i] != 0) {
      grid->data[i] = static_cast<float>(static_cast<double>(grid->data[i]) + base);
    }
  }
  c.field = std::move(grid);
  c.mask = std::move(mask);
  c.cellX = cellX;
  c.cellY = cellY;
}

void placeEmptyField(Component& c, const Relief& relief) {
  c.field = newHeightGrid(1, 1, {relief.ox, relief.oy}, relief.cell, 0);
  // The mask needs this explicit 0 byte: an empty mask would make the single cell count as
  // covered.
  c.mask.assign(1, 0);
  c.cellX = 0;
  c.cellY = 0;
}

void cropToMask(Component& c) {
  if (!c.field || c.field->h < 1 || c.field->w < 1 || !maskMatches(*c.field, c.mask)) return;
  const CellBounds b = componentCellBounds(c);
  const HeightGrid& f = *c.field;
  // The bounds are inclusive and counted from the field's own first cell, hence the comparison
  // with w - 1 and the + 1 in the sizes below.
  if (!b.nonEmpty || (b.x0 == 0 && b.y0 == 0 && b.x1 == f.w - 1 && b.y1 == f.h - 1)) return;
  const std::int64_t w = b.x1 - b.x0 + 1;
  const std::int64_t h = b.y1 - b.y0 + 1;
  // The origin and the cell offset must move by the same number of cells. Covered columns 3 to 6
  // of a field at cellX 10 give w = 4, an origin three cells further along and cellX 13.
  HeightGridRef grid = newHeightGrid(
      w, h, {f.ox + static_cast<double>(b.x0) * f.cell, f.oy + static_cast<double>(b.y0) * f.cell},
      f.cell, 0);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
  for (std::int64_t r = 0; r < h; ++r) {
    const auto from = static_cast<std::size_t>(b.x0 + (r + b.y0) * f.w);
    const auto to = static_cast<std::size_t>(r * w);
    std::copy_n(f.data.begin() + static_cast<std::ptrdiff_t>(from), w,
                grid->data.begin() + static_cast<std::ptrdiff_t>(to));
    std::copy_n(c.mask.begin() + static_cast<std::ptrdiff_t>(from), w,
                mask.begin() + static_cast<std::ptrdiff_t>(to));
  }
  // f refers to the old field, which this assignment may free, so it must not be used from here
  // on.
  c.field = std::move(grid);
  c.mask = std::move(mask);
  c.cellX += b.x0;
  c.cellY += b.y0;
}

std::pair<double, double> componentValueRange(const Component& c) {
  if (!c.field) return {0, 0};
  double lo = kInf;
  double hi = -kInf;
  const std::vector<float>& data = c.field->data;
  const bool masked = maskMatches(*c.field, c.mask);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (masked && c.mask[i] == 0) continue;
    const double v = data[i];
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The limits start crossed and the first accepted value uncrosses them, so they are still
  // crossed only when no cell was accepted.
  if (lo > hi) return {0, 0};
  return {lo, hi};
}

void growComponentToCover(const Relief& relief, Component& c, std::int64_t x0, std::int64_t y0,
                          std::int64_t x1, std::int64_t y1) {
  if (!c.field) return;
  const HeightGrid& f = *c.field;
  // 128-bit bounds: a component read from a project may sit at any int64 cell.
  using Wide = __int128;
  const Wide fx0 = c.cellX;
  const Wide fy0 = c.cellY;
  const Wide fx1 = fx0 + f.w - 1;
  const Wide fy1 = fy0 + f.h - 1;
  if (x0 >= fx0 && y0 >= fy0 && x1 <= fx1 && y1 <= fy1) return;
  // The margin is measured from the requested cells, not from the old edge. A field over columns 0
  // to 9 asked to cover 5 to 12 gets nx0 = -3 and nx1 = 20, so w = 24 and the old cells move by dx
  // = 3.
  const Wide nx0 = std::min(fx0, Wide{x0} - 8);
  const Wide ny0 = std::min(fy0, Wide{y0} - 8);
  const Wide nx1 = std::max(fx1, Wide{x1} + 8);
  const Wide ny1 = std::max(fy1, Wide{y1} + 8);
  checkGridSize(static_cast<double>(nx1 - nx0 + 1), static_cast<double>(ny1 - ny0 + 1));
  constexpr Wide kLowest = std::numeric_limits<std::int64_t>::min();
  // The upper limit needs no test, since nx0 is at most cellX and ny0 at most cellY, both int64
  // already.
  if (nx0 < kLowest || ny0 < kLowest) throw OverflowError("component shift overflows");
  const auto w = static_cast<std::int64_t>(nx1 - nx0 + 1);
  const auto h = static_cast<std::int64_t>(ny1 - ny0 + 1);
  const auto cellX = static_cast<std::int64_t>(nx0);
  const auto cellY = static_cast<std::int64_t>(ny0);
  HeightGridRef grid = newHeightGrid(w, h,
                                     {relief.ox + static_cast<double>(cellX) * relief.cell,
                                      relief.oy + static_cast<double>(cellY) * relief.cell},
                                     relief.cell, 0);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
  const bool masked = maskMatches(f, c.mask);
  const auto dx = static_cast<std::int64_t>(fx0 - nx0);
  const auto dy = static_cast<std::int64_t>(fy0 - ny0);
  // Cells are copied one for one without resampling, which relies on the field having the relief's
  // cell size.
  for (std::int64_t r = 0; r < f.h; ++r) {
    for (std::int64_t q = 0; q < f.w; ++q) {
      const auto from = static_cast<std::size_t>(q + r * f.w);
      const auto to = static_cast<std::size_t>(q + dx + (r + dy) * w);
      grid->data[to] = f.data[from];
      // A field without a usable mask was covered throughout, so its old cells must be marked 1
      // now that the new margin brings in uncovered ones.
      mask[to] = masked ? c.mask[from] : 1;
    }
  }
  c.field = std::move(grid);
  c.mask = std::move(mask);
  c.cellX = cellX;
  c.cellY = cellY;
}

bool addBaseHeight(Component& c, double dz) {
  if (!c.field || !(std::abs(dz) >= 1e-12) || !std::isfinite(dz)) return false;
  // Through a scale this small, any step would wipe out the float32 heights.
  if (!(c.zScale > 1e-9)) return false;
  // Asked before the heights change, because the link holds a hash of the field and mask that the
  // loop below makes out of date.
  const bool linked = componentCacheValid(c);
  // The step in raw field units: raising by dz = 2 through a zScale of 0.5 adds 4 to a cell of
  // weight 1.
  const double a = dz / c.zScale;
  std::vector<float>& data = c.field->data;
  const bool masked = maskMatches(*c.field, c.mask);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double weight = masked ? maskByteWeight(c.mask[i]) : 1.0;
    if (weight == 0) continue;
    data[i] = static_cast<float>(static_cast<double>(data[i]) + a * weight);
  }
  c.baseHeight += dz;
  // This must follow the loop so that the hash is taken from the raised heights. The link's base
  // counts raw units and grows by a, while baseHeight grows by dz.
  if (linked) c.src = shiftedSourceLink(c, *c.src, c.src->z, c.src->base + a);
  return true;
}

SourceLinkRef shiftedSourceLink(const Component& c, const SourceLink& link, double z, double base) {
  // A copy is changed and not the link itself, so other holders of the old link keep their values.
  auto shifted = std::make_shared<SourceLink>(link);
  shifted->z = z;
  shifted->base = base;
  shifted->hash = c.field ? gridMaskHash(*c.field, c.mask) : link.hash;
  return shifted;
}

double anchorShift(double a, double b, double c, std::uint8_t anchor) {
  // With a = 10, b = 8 and c = 4, anchors 0, 1 and 2 give 14, 12 and 10.
  const double f = anchor == 0 ? 1.0 : (anchor == 1 ? 0.5 : 0.0);
  return a + (b - c) * f;
}

void scaleComponentUniform(Component& c, double s) { scaleComponent(c, s, s); }

double componentHeightAt(const Relief& relief, const Component* c, Vec2 p) {
  if (!c || !c->field) return 0;
  const HeightGrid& f = *c->field;
  // The position is worked out from the cell offset and the relief, not from the field's own
  // origin. Subtracting 0.5 puts cell centres on whole indices: with ox 0, cell 0.5 and cellX 4,
  // p.x = 2.75 gives 1.0, the centre of the field's second column.
  const double cell = relief.cell;
  // fmax and fmin take a NaN coordinate to the low edge.
  const double fx = std::fmin(
      std::fmax((p.x - (static_cast<double>(c->cellX) * cell + relief.ox)) / cell - 0.5, 0.0),
      static_cast<double>(f.w - 1));
  const double fy = std::fmin(
      std::fmax((p.y - (static_cast<double>(c->cellY) * cell + relief.oy)) / cell - 0.5, 0.0),
      static_cast<double>(f.h - 1));
  return bilinearSampleClamped(f.w, f.h, f.data, fx, fy);
}

void blurHeightGrid(HeightGrid& grid, double radius, const std::vector<std::uint8_t>& mask) {
  if (!(radius > 0.1) || !std::isfinite(radius) || grid.w < 1 || grid.h < 1) return;
  const std::int64_t w = grid.w;
  const std::int64_t h = grid.h;
  const std::vector<double> rowTaps = foldedGaussianTaps(radius, w);
  const std::vector<double> colTaps = foldedGaussianTaps(radius, h);
  // The tap count is odd, 2m + 1, so halving it gives the reach m on either side.
  const auto mx = static_cast<std::int64_t>(rowTaps.size() / 2);
  const auto my = static_cast<std::int64_t>(colTaps.size() / 2);
  const bool masked = maskMatches(grid, mask);

  // Rows: each row padded with its clamped edge cells, then one sweep per tap, so that every
  // cell's sum runs over the taps in order and the inner loop is a plain multiply-add. The
  // sums are float64; the pass between rows and columns keeps them as float32.
  std::vector<float> rows(static_cast<std::size_t>(w * h));
  std::vector<double> padded(static_cast<std::size_t>(w + 2 * mx));
  std::vector<double> line(static_cast<std::size_t>(w));
  double* sum = line.data();
  for (std::int64_t y = 0; y < h; ++y) {
    const float* in = grid.data.data() + y * w;
    for (std::int64_t i = 0; i < w + 2 * mx; ++i) {
      padded[static_cast<std::size_t>(i)] = in[std::clamp<std::int64_t>(i - mx, 0, w - 1)];
    }
    std::fill(line.begin(), line.end(), 0.0);
    for (std::size_t j = 0; j < rowTaps.size(); ++j) {
      const double k = rowTaps[j];
      // Starting the sweep at padded[j] pairs tap j with cell x + j - mx, and the padding keeps
      // that index in range for every x.
      const double* src = padded.data() + j;
      for (std::int64_t x = 0; x < w; ++x) sum[x] += k * src[x];
    }
    float* out = rows.data() + y * w;
    for (std::int64_t x = 0; x < w; ++x) out[x] = static_cast<float>(sum[x]);
  }
  // Columns: each output row sums whole rows of the first pass.
  for (std::int64_t y = 0; y < h; ++y) {
    std::fill(line.begin(), line.end(), 0.0);
    for (std::size_t j = 0; j < colTaps.size(); ++j) {
      const double k = colTaps[j];
      const std::int64_t from =
          std::clamp<std::int64_t>(y + static_cast<std::int64_t>(j) - my, 0, h - 1);
      const float* src = rows.data() + from * w;
      for (std::int64_t x = 0; x < w; ++x) sum[x] += k * static_cast<double>(src[x]);
    }
    // Writing into the input grid is possible because this pass reads only from rows.
    float* out = grid.data.data() + y * w;
    if (masked) {
      const std::uint8_t* m = mask.data() + y * w;
      for (std::int64_t x = 0; x < w; ++x) {
        // Cells of byte 0 are left as they were, yet their heights have still contributed to their
        // neighbours' sums.
        if (m[x] != 0) out[x] = static_cast<float>(sum[x]);
      }
    } else {
      for (std::int64_t x = 0; x < w; ++x) out[x] = static_cast<float>(sum[x]);
    }
  }
}

HeightGridRef maskedBlur(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                         double radius) {
  auto result = std::make_shared<HeightGrid>(grid);
  if (!(radius > 0.1) || !std::isfinite(radius)) return result;
  // Copied for its size and placement only; the loop overwrites every height with a weight.
  HeightGrid weights = grid;
  const bool masked = maskMatches(grid, mask);
  for (std::size_t i = 0; i < grid.data.size(); ++i) {
    const double w = masked ? maskByteWeight(mask[i]) : 1.0;
    weights.data[i] = static_cast<float>(w);
    result->data[i] = static_cast<float>(static_cast<double>(grid.data[i]) * w);
  }
  // Both blurs must use the same kernel and no mask, so that their quotient is a weighted mean. If
  // a covered height of 10 keeps 0.6 of the weight at a cell and the rest is uncovered, 6 / 0.6
  // gives 10 back.
  blurHeightGrid(*result, radius, {});
  blurHeightGrid(weights, radius, {});
  for (std::size_t i = 0; i < grid.data.size(); ++i) {
    const double w = weights.data[i];
    result->data[i] =
        w > 1e-4 ? static_cast<float>(static_cast<double>(result->data[i]) / w) : grid.data[i];
  }
  return result;
}

}  // namespace torlen
