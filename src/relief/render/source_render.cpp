/*
 * Resamples a masked height source through a 2x2 matrix onto a relief's cell lattice, and links
 * the resulting component to that source so that a later placement can start from the source again
 * and not from resampled heights. renderSourcePatch bounds the placed source, then takes separable
 * filter taps when the axes stay aligned or averaged bilinear samples otherwise, and finally
 * restores the highest peak. renderComponentFromSource turns the patch into the component's field,
 * mask and link. Positions are counted in relief cells, while the matrix and the link's offsets
 * are in relief units, hence the divisions and multiplications by cell.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/errors.h"
#include "relief/render/render_steps.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

// Positions past this are refused before they convert to int64.
constexpr double kSourceRenderFarCell = 4.0e18;

// v must not be NaN: the clamp would let it through and its conversion to int64 is undefined.
// emptySourcePatch tests for finite values before it calls this.
std::int64_t floorCell(double v) {
  return static_cast<std::int64_t>(
      std::clamp(std::floor(v), -kSourceRenderFarCell, kSourceRenderFarCell));
}

// Carries no heights but still records the cell that t falls in, when t is finite. tooLarge
// separates a refused render from one that merely covers nothing; renderComponentFromSource fails
// on the first and accepts the second.
SourcePatch emptySourcePatch(Vec2 t, bool tooLarge) {
  SourcePatch p;
  p.tooLarge = tooLarge;
  if (std::isfinite(t.x) && std::isfinite(t.y)) {
    p.x0 = floorCell(t.x);
    p.y0 = floorCell(t.y);
  }
  return p;
}

// Scales with the larger absolute row sum of the matrix, so "zero" is judged relative to the
// placement's own size. For m = {2, 0, 0, 3} the row sums are 2 and 3, and entries up to 3e-9
// count as zero.
double tapTolerance(const double m[4]) {
  return 1e-9 * std::max(std::abs(m[0]) + std::abs(m[1]), std::abs(m[2]) + std::abs(m[3]));
}

// maskByteWeight of every byte, so that the inner loops carry no division.
struct MaskWeightTable {
  double w[256];
  MaskWeightTable() {
    for (int b = 0; b < 256; ++b) w[b] = maskByteWeight(static_cast<std::uint8_t>(b));
  }
};
const MaskWeightTable kSourceRenderMaskWeights;

// Separable accumulation straight into the patch: source cell of (row tap a, column tap b) is
// (b, a), or (a, b) when the placement swaps the axes. Coverage and the filtered height round
// to float32 before they make the cell. False when no cell is covered.
template <bool swapped>
bool accumulateSeparable(const ReliefSource& src, const FilterTaps& cols, const FilterTaps& rows,
                         double z, double base, SourcePatch& patch) {
  const MaskWeightTable& table = kSourceRenderMaskWeights;
  const std::int64_t sw = src.grid.w;
  const float* heights = src.grid.data.data();
  const std::uint8_t* mask = src.mask.data();
  const std::int64_t* rowIndices = rows.indices.data();
  const double* rowWeights = rows.weights.data();
  const std::int64_t* colIndices = cols.indices.data();
  const double* colWeights = cols.weights.data();
  bool any = false;
  for (std::int64_t r = 0; r < patch.h; ++r) {
    // The taps of output row r are the run from offsets[r] up to but not including offsets[r + 1];
    // columns use the same layout. An empty run leaves the coverage at 0.
    const auto ra = static_cast<std::size_t>(rows.offsets[static_cast<std::size_t>(r)]);
    const auto rb = static_cast<std::size_t>(rows.offsets[static_cast<std::size_t>(r) + 1]);
    float* dataRow = patch.data.data() + r * patch.w;
    std::uint8_t* maskRow = patch.mask.data() + r * patch.w;
    for (std::int64_t q = 0; q < patch.w; ++q) {
      const auto ca = static_cast<std::size_t>(cols.offsets[static_cast<std::size_t>(q)]);
      const auto cb = static_cast<std::size_t>(cols.offsets[static_cast<std::size_t>(q) + 1]);
      double cov = 0;
      double val = 0;
      for (std::size_t i = ra; i < rb; ++i) {
        const std::int64_t a = rowIndices[i];
        const double wa = rowWeights[i];
        for (std::size_t j = ca; j < cb; ++j) {
          const std::int64_t b = colIndices[j];
          const auto k = static_cast<std::size_t>(swapped ? a + b * sw : b + a * sw);
          const std::uint8_t byte = mask[k];
          if (byte == 0) continue;
          const double w = wa * colWeights[j];
          cov += table.w[byte] * w;
          // The height is weighted by the tap alone and not by the mask byte. The mask's share
          // enters through cov, and through the base that is added below.
          val += static_cast<double>(heights[k]) * w;
        }
      }
      const double covered = static_cast<float>(cov);
      // Written as a negated test so that a NaN coverage is skipped too.
      if (!(covered >= kMinCoverage)) continue;
      any = true;
      const std::uint8_t byte = coverageByte(covered);
      maskRow[q] = byte;
      // The base is scaled by the weight of the rounded byte, not by the exact coverage, so the
      // stored height agrees with the stored mask. keepSourcePeak and renderSampledPatch use the
      // same formula.
      dataRow[q] = static_cast<float>(static_cast<double>(static_cast<float>(val)) * z +
                                      table.w[byte] * base);
    }
  }
  return any;
}

// The first counting cell of the source's highest height that is not NaN, or -1.
std::pair<std::int64_t, float> sourcePeak(const ReliefSource& source) {
  // Independent lanes keep the maximum's loop free of a chain through one register; NaN never
  // passes a comparison, and the index is looked up afterwards, so the result is the first.
  constexpr int kLanes = 8;
  constexpr float kLowest = -std::numeric_limits<float>::infinity();
  const float* data = source.grid.data.data();
  const std::uint8_t* mask = source.mask.data();
  const std::int64_t n = source.grid.w * source.grid.h;
  float lanes[kLanes];
  std::fill(lanes, lanes + kLanes, kLowest);
  std::int64_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    for (int l = 0; l < kLanes; ++l) {
      const float v = data[k + l];
      lanes[l] = mask[k + l] != 0 && v > lanes[l] ? v : lanes[l];
    }
  }
  float top = kLowest;
  // The cells left over when n is no multiple of the lane count; for n = 19 the lanes take 16
  // cells and this loop takes 3.
  for (; k < n; ++k) top = mask[k] != 0 && data[k] > top ? data[k] : top;
  for (const float v : lanes) top = v > top ? v : top;
  // The second pass finds the index. When no cell counts, or the counting ones are all NaN, top is
  // still minus infinity and nothing matches, which gives -1.
  for (k = 0; k < n; ++k) {
    if (mask[k] != 0 && data[k] == top) return {k, data[k]};
  }
  return {-1, 0.0f};
}

// Coordinates put cell centres on whole numbers: x = 0.25 takes 0.75 of cell 0 and 0.25 of cell 1.
// The returned pair is summed coverage and summed height, not divided by each other, so an
// unclamped sample at x = -0.5 on a fully covered row has weight 0.5. Callers that have positions
// measured from cell edges must subtract 0.5 first.
template <bool clampEdges>
std::pair<double, double> bilinearSampleOf(const HeightGrid& grid,
                                           const std::vector<std::uint8_t>& mask, double x,
                                           double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || grid.w < 1 || grid.h < 1) return {0, 0};
  const double wd = static_cast<double>(grid.w);
  const double hd = static_cast<double>(grid.h);
  // Far outside, a clamped sample equals the one at the edge and an unclamped one is empty.
  if constexpr (clampEdges) {
    // At -1 and at the width both neighbours clamp to the edge cell, so the limit changes no
    // result, yet it keeps the conversion to int64 below in range.
    x = std::clamp(x, -1.0, wd);
    y = std::clamp(y, -1.0, hd);
  } else if (x < -1 || y < -1 || x >= wd || y >= hd) {
    return {0, 0};
  }
  const double kf = std::floor(x);
  const double lf = std::floor(y);
  const double fx = x - kf;
  const double fy = y - lf;
  const auto k = static_cast<std::int64_t>(kf);
  const auto l = static_cast<std::int64_t>(lf);
  const std::int64_t nx[4] = {k, k + 1, k, k + 1};
  const std::int64_t ny[4] = {l, l, l + 1, l + 1};
  const double bw[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  double weight = 0;
  double value = 0;
  for (int i = 0; i < 4; ++i) {
    // Corners without weight are passed over, so a sample exactly on a cell centre reads that cell
    // alone and a NaN in a neighbour cannot spoil it.
    if (!(bw[i] > 0)) continue;
    std::int64_t a = nx[i];
    std::int64_t b = ny[i];
    if constexpr (clampEdges) {
      a = std::clamp<std::int64_t>(a, 0, grid.w - 1);
      b = std::clamp<std::int64_t>(b, 0, grid.h - 1);
    } else if (a < 0 || b < 0 || a >= grid.w || b >= grid.h) {
      continue;
    }
    const auto at = static_cast<std::size_t>(a + b * grid.w);
    // An empty mask means full coverage.
    if (mask.empty()) {
      weight += bw[i];
    } else {
      const std::uint8_t byte = mask[at];
      if (byte == 0) continue;
      weight += bw[i] * kSourceRenderMaskWeights.w[byte];
    }
    value += static_cast<double>(grid.data[at]) * bw[i];
  }
  return {weight, value};
}

}  // namespace

// Halves round away from zero, so 10.5 gives 11 and -10.5 gives -11. NaN gives 0, and the limit
// lies just inside the int64 range so that huge values saturate.
std::int64_t nearestCell(double v) {
  constexpr double kLimit = 9.2e18;
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(v), -kLimit, kLimit));
}

// Builds the taps for one axis. Output cell i covers the source interval from (i + start) * step +
// offset to the same expression for i + 1; a negative step, from a mirrored placement, reverses
// the ends, hence the min and max. Steps of at least 1 average the cells under the interval,
// smaller ones interpolate at its middle. n must be at least 1.
FilterTaps affineFilterTaps(std::int64_t n, std::int64_t count, double start, double step,
                            double offset) {
  FilterTaps taps;
  taps.offsets.reserve(static_cast<std::size_t>(count) + 1);
  taps.offsets.push_back(0);
  const double nd = static_cast<double>(n);
  for (std::int64_t i = 0; i < count; ++i) {
    const double a = (static_cast<double>(i) + start) * step + offset;
    const double b = (static_cast<double>(i) + 1 + start) * step + offset;
    const double l = std::min(a, b);
    const double u = std::max(a, b);
    if (std::abs(step) >= 1) {
      // The loop bounds are clamped into the source in floating point before they convert.
      const double k0 = std::max(0.0, std::floor(l + 1e-9));
      const double k1 = std::min(std::ceil(u - 1e-9) - 1, nd - 1);
      if (k0 <= k1) {
        const auto e = static_cast<std::int64_t>(k1);
        for (auto k = static_cast<std::int64_t>(k0); k <= e; ++k) {
          const double kd = static_cast<double>(k);
          // Weight is the overlap of the interval with cell k as a share of the step. With step
          // 2.5 and the interval 0 to 2.5, cells 0, 1 and 2 get 0.4, 0.4 and 0.2. An interval that
          // hangs over the source's edge sums to less than 1, which becomes partial coverage.
          const double w = (std::min(u, kd + 1) - std::max(l, kd)) / std::abs(step);
          if (!(w > 0)) continue;
          taps.indices.push_back(k);
          taps.weights.push_back(w);
        }
      }
    } else {
      const double g = (l + u) / 2;
      // A middle outside the source gets no taps, so the output cell stays uncovered and is not
      // filled by the repeated edge. Subtracting 0.5 turns a position measured from the edge into
      // one measured from cell centres.
      if (g >= 0 && g <= nd) {
        pushLinearTaps(taps, g - 0.5, n);
      }
    }
    // Pushed for each output cell, even one without taps, because readers look up offsets[i + 1].
    taps.offsets.push_back(static_cast<std::int64_t>(taps.indices.size()));
  }
  return taps;
}

std::pair<double, double> bilinearMaskedSample(const HeightGrid& grid,
                                               const std::vector<std::uint8_t>& mask, double x,
                                               double y, bool clampEdges) {
  // The run-time flag picks a template instance here, so the sampler has no edge test to decide
  // per corner.
  return clampEdges ? bilinearSampleOf<true>(grid, mask, x, y)
                    : bilinearSampleOf<false>(grid, mask, x, y);
}

namespace {

// The cells a placed source covers, in double: its corners' bounding box, clipped; tooLarge
// for a box that cannot be rendered, empty when nothing of it is left.
struct SourcePatchBox {
  double x0 = 0, y0 = 0, width = 0, height = 0;
  bool empty = false, tooLarge = false;
};

// t is where the source point (cx, cy) lands, in relief cells. For a 4 wide source with cx = 2,
// m[0] equal to cell, no rotation and t.x = 2.5, the corners land at 0.5 and 4.5, so the box runs
// from 0 to 5.
SourcePatchBox sourcePatchBox(const ReliefSource& source, const double m[4], Vec2 t, double cell,
                              const CellClip& clip) {
  const std::int64_t sw = source.grid.w;
  const std::int64_t sh = source.grid.h;
  const double cx = source.cx;
  const double cy = source.cy;
  SourcePatchBox box;
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  for (const auto& [sx, sy] : {std::pair{0.0, 0.0}, std::pair{static_cast<double>(sw), 0.0},
                               std::pair{0.0, static_cast<double>(sh)},
                               std::pair{static_cast<double>(sw), static_cast<double>(sh)}}) {
    const double px = (m[0] * (sx - cx) + m[1] * (sy - cy)) / cell + t.x;
    const double py = (m[2] * (sx - cx) + m[3] * (sy - cy)) / cell + t.y;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  // The box is worked out in double and tested before anything converts to int64.
  double x0 = std::floor(minX + 1e-9);
  double y0 = std::floor(minY + 1e-9);
  double x1 = std::ceil(maxX - 1e-9);
  double y1 = std::ceil(maxY - 1e-9);
  // NaN corners lose the min and max comparisons. If a whole axis is NaN its bounds stay infinite
  // and are caught here.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    box.tooLarge = true;
    return box;
  }
  // A source thinner than the slack would give a width of 0; it still gets one cell.
  double width = std::max(1.0, x1 - x0);
  double height = std::max(1.0, y1 - y0);
  const bool unbounded = clip.x0 == kUnboundedClip.x0 && clip.y0 == kUnboundedClip.y0 &&
                         clip.x1 == kUnboundedClip.x1 && clip.y1 == kUnboundedClip.y1;
  if (!unbounded) {
    // x1 and y1 must be computed before x0 and y0 move, since they are the old start plus the old
    // extent.
    x1 = std::min(static_cast<double>(clip.x1), x0 + width);
    x0 = std::max(x0, static_cast<double>(clip.x0));
    y1 = std::min(static_cast<double>(clip.y1), y0 + height);
    y0 = std::max(y0, static_cast<double>(clip.y0));
    if (x0 >= x1 || y0 >= y1) {
      box.empty = true;
      return box;
    }
    width = x1 - x0;
    height = y1 - y0;
  }
  // Tested after clipping, so a placement too large as a whole can still be rendered through a
  // small clip.
  if (width > static_cast<double>(kMaxGridSide) || height > static_cast<double>(kMaxGridSide) ||
      width * height > static_cast<double>(kMaxReliefCells) ||
      std::abs(x0) > kSourceRenderFarCell || std::abs(y0) > kSourceRenderFarCell) {
    box.tooLarge = true;
    return box;
  }
  box.x0 = x0;
  box.y0 = y0;
  box.width = width;
  box.height = height;
  return box;
}

// A placement that maps the source's rows and columns onto the relief's (diagonal) or onto its
// columns and rows (anti-diagonal), filtered one direction at a time over the whole box; false
// when no cell is covered.
bool renderSeparablePatch(const ReliefSource& source, const double m[4], Vec2 t, double cell,
                          double z, double base, const SourcePatchBox& box, bool diagonal,
                          SourcePatch& patch) {
  const std::int64_t sw = source.grid.w;
  const std::int64_t sh = source.grid.h;
  const double cx = source.cx;
  const double cy = source.cy;
  const double x0 = box.x0, y0 = box.y0;
  const std::int64_t pw = patch.w, ph = patch.h;
  // The taps need the inverse placement. From px = m[0] * (sx - cx) / cell + t.x follows sx = px *
  // cell / m[0] + cx - cell * t.x / m[0], which gives the step and the offset. With cell 1, m[0] =
  // 2 gives step 0.5 and interpolates, while m[0] = 0.5 gives step 2 and averages. The determinant
  // test in renderSourcePatch keeps the divisors from being zero.
  if (diagonal) {
    const FilterTaps cols = affineFilterTaps(sw, pw, x0, cell / m[0], cx - cell * t.x / m[0]);
    const FilterTaps rows = affineFilterTaps(sh, ph, y0, cell / m[3], cy - cell * t.y / m[3]);
    return accumulateSeparable<false>(source, cols, rows, z, base, patch);
  }
  // Output columns now run along the source's rows, so they take the source height sh and cy, and
  // output rows take sw and cx.
  const FilterTaps cols = affineFilterTaps(sh, pw, x0, cell / m[1], cy - cell * t.x / m[1]);
  const FilterTaps rows = affineFilterTaps(sw, ph, y0, cell / m[2], cx - cell * t.y / m[2]);
  return accumulateSeparable<true>(source, cols, rows, z, base, patch);
}

// The coverage and value of every cell of the pw by ph box, each the mean of up to 32 by 32
// bilinear samples of the source.
void sampleSourceCells(const ReliefSource& source, const double m[4], Vec2 t, double cell,
                       const SourcePatchBox& box, std::int64_t pw, std::int64_t ph, float* coverage,
                       float* value) {
  const double det = m[0] * m[3] - m[1] * m[2];
  const double cx = source.cx;
  const double cy = source.cy;
  const double x0 = box.x0, y0 = box.y0;
  // The samples per axis follow the length, in source cells, of one relief cell's side under the
  // inverse matrix: a length of 2.5 takes 3 samples. The 1e-6 keeps a length of 2 plus rounding
  // noise from costing a third, and enlarged sources need just one.
  const auto samples = [&](double a, double b) {
    const double n = std::ceil(std::hypot(a / det, b / det) * cell - 1e-6);
    return n >= 1 ? static_cast<int>(std::min(n, 32.0)) : 1;
  };
  const int nx = samples(m[3], m[2]);
  const int ny = samples(m[1], m[0]);
  const double inv = 1.0 / (static_cast<double>(nx) * static_cast<double>(ny));
  for (std::int64_t r = 0; r < ph; ++r) {
    for (std::int64_t q = 0; q < pw; ++q) {
      double cov = 0;
      double val = 0;
      for (int j = 0; j < ny; ++j) {
        const double dY = ((j + 0.5) / ny + y0 + static_cast<double>(r) - t.y) * cell;
        for (int i = 0; i < nx; ++i) {
          const double dX = ((i + 0.5) / nx + x0 + static_cast<double>(q) - t.x) * cell;
          // Inverse placement of the sample point, with the final 0.5 moving to the centre-based
          // coordinates of bilinearSampleOf.
          const double sx = (m[3] * dX - m[1] * dY) / det + cx - 0.5;
          const double sy = (-m[2] * dX + m[0] * dY) / det + cy - 0.5;
          const auto [w, v] = bilinearSampleOf<false>(source.grid, source.mask, sx, sy);
          cov += w;
          val += v;
        }
      }
      const auto at = static_cast<std::size_t>(q + r * pw);
      coverage[at] = static_cast<float>(cov * inv);
      value[at] = static_cast<float>(val * inv);
    }
  }
}

// Any other placement, sampled cell by cell and cropped to the covered cells; false when none
// is covered.
bool renderSampledPatch(const ReliefSource& source, const double m[4], Vec2 t, double cell,
                        double z, double base, const SourcePatchBox& box, std::int64_t px0,
                        std::int64_t py0, std::int64_t pw, std::int64_t ph, SourcePatch& patch) {
  // Every cell is written below, so the buffers start unfilled.
  const auto cells = static_cast<std::size_t>(pw * ph);
  const auto coverage = std::make_unique_for_overwrite<float[]>(cells);
  const auto value = std::make_unique_for_overwrite<float[]>(cells);
  sampleSourceCells(source, m, t, cell, box, pw, ph, coverage.get(), value.get());

  // The bounds start inverted, so bx1 stays -1 when no cell passes. Covered columns 3 to 7 give
  // bx0 = 3 and bx1 = 7, hence a patch 5 wide that starts at px0 + 3.
  std::int64_t bx0 = pw, by0 = ph, bx1 = -1, by1 = -1;
  for (std::int64_t r = 0; r < ph; ++r) {
    for (std::int64_t q = 0; q < pw; ++q) {
      if (!(coverage[static_cast<std::size_t>(q + r * pw)] >= kMinCoverage)) continue;
      bx0 = std::min(bx0, q);
      bx1 = std::max(bx1, q);
      by0 = std::min(by0, r);
      by1 = std::max(by1, r);
    }
  }
  if (bx1 < 0) return false;
  patch.x0 = px0 + bx0;
  patch.y0 = py0 + by0;
  patch.w = bx1 - bx0 + 1;
  patch.h = by1 - by0 + 1;
  patch.data.assign(static_cast<std::size_t>(patch.w * patch.h), 0.0f);
  patch.mask.assign(patch.data.size(), 0);
  for (std::int64_t r = 0; r < patch.h; ++r) {
    for (std::int64_t q = 0; q < patch.w; ++q) {
      const auto from = static_cast<std::size_t>(q + bx0 + (r + by0) * pw);
      const double cov = coverage[from];
      // The same float32 coverage and limit as in the bounding pass, so the crop cannot cut off a
      // cell that is written here. Cells inside the crop that fail keep mask 0 and height 0.
      if (!(cov >= kMinCoverage)) continue;
      const auto at = static_cast<std::size_t>(q + r * patch.w);
      const std::uint8_t byte = coverageByte(cov);
      patch.mask[at] = byte;
      patch.data[at] =
          static_cast<float>(static_cast<double>(value[from]) * z + maskByteWeight(byte) * base);
    }
  }
  return true;
}

// A narrow peak survives the averaging filters.
void keepSourcePeak(const ReliefSource& source, const double m[4], Vec2 t, double cell, double z,
                    double base, SourcePatch& patch) {
  const std::int64_t sw = source.grid.w;
  const double cx = source.cx;
  const double cy = source.cy;
  const auto [peak, peakHeight] = sourcePeak(source);
  if (peak < 0) return;
  const double dx = static_cast<double>(peak % sw) + 0.5 - cx;
  const double dy = static_cast<double>(peak / sw) + 0.5 - cy;
  const double qx =
      std::floor((m[0] * dx + m[1] * dy) / cell + t.x) - static_cast<double>(patch.x0);
  const double qy =
      std::floor((m[2] * dx + m[3] * dy) / cell + t.y) - static_cast<double>(patch.y0);
  // Compared in double, so a position far outside is dropped before it converts to int64.
  if (qx >= 0 && qy >= 0 && qx < static_cast<double>(patch.w) &&
      qy < static_cast<double>(patch.h)) {
    const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(qx) +
                                             static_cast<std::int64_t>(qy) * patch.w);
    const std::uint8_t byte = patch.mask[at];
    // Uncovered cells are left alone: the peak raises heights but does not extend the mask, and a
    // cell that is already higher keeps its value.
    if (byte != 0) {
      const auto candidate =
          static_cast<float>(static_cast<double>(peakHeight) * z + maskByteWeight(byte) * base);
      if (candidate > patch.data[at]) patch.data[at] = candidate;
    }
  }
}

}  // namespace

// m has four entries in row order and maps source cells to relief units. A position that is not
// finite or a box over the limits returns tooLarge; an empty source, a cell size that is not
// positive or a nearly singular matrix returns a plain empty patch. The negated comparisons send
// NaN the same way.
SourcePatch renderSourcePatch(const ReliefSource& source, const double m[4], Vec2 t, double cell,
                              double z, double base, const CellClip& clip) {
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) return emptySourcePatch({0, 0}, true);
  const std::int64_t sw = source.grid.w;
  const std::int64_t sh = source.grid.h;
  const double det = m[0] * m[3] - m[1] * m[2];
  if (sw < 1 || sh < 1 || !(cell > 0) || !(std::abs(det) >= 1e-18)) {
    return emptySourcePatch(t, false);
  }
  const SourcePatchBox box = sourcePatchBox(source, m, t, cell, clip);
  if (box.tooLarge) return emptySourcePatch(t, true);
  if (box.empty) return emptySourcePatch(t, false);
  const auto px0 = static_cast<std::int64_t>(box.x0);
  const auto py0 = static_cast<std::int64_t>(box.y0);
  std::int64_t pw = static_cast<std::int64_t>(box.width);
  std::int64_t ph = static_cast<std::int64_t>(box.height);
  const double tol = tapTolerance(m);
  const bool diagonal = std::abs(m[1]) <= tol && std::abs(m[2]) <= tol;
  const bool antiDiagonal = std::abs(m[0]) <= tol && std::abs(m[3]) <= tol;
  SourcePatch patch;
  if (diagonal || antiDiagonal) {
    // Separable placements keep the whole box.
    patch.x0 = px0;
    patch.y0 = py0;
    patch.w = pw;
    patch.h = ph;
    patch.data.assign(static_cast<std::size_t>(pw * ph), 0.0f);
    patch.mask.assign(patch.data.size(), 0);
    if (!renderSeparablePatch(source, m, t, cell, z, base, box, diagonal, patch))
      return emptySourcePatch(t, false);
  } else if (!renderSampledPatch(source, m, t, cell, z, base, box, px0, py0, pw, ph, patch)) {
    return emptySourcePatch(t, false);
  }
  keepSourcePeak(source, m, t, cell, z, base, patch);
  return patch;
}

bool renderComponentFromSource(Component& c, const ReliefSourceRef& source, const double m[4],
                               Vec2 t, double z, double base, double cell, Vec2 reliefOrigin) {
  if (!source) return false;
  const double tol = tapTolerance(m);
  const double e = 1e-9 * cell;
  // On the lattice means that one source cell is exactly one relief cell, perhaps mirrored or
  // turned by quarters.
  const bool onLattice =
      (std::abs(m[1]) <= tol && std::abs(m[2]) <= tol && std::abs(std::abs(m[0]) - cell) <= e &&
       std::abs(std::abs(m[3]) - cell) <= e) ||
      (std::abs(m[0]) <= tol && std::abs(m[3]) <= tol && std::abs(std::abs(m[1]) - cell) <= e &&
       std::abs(std::abs(m[2]) - cell) <= e);
  if (onLattice && std::isfinite(t.x) && std::isfinite(t.y)) {
    // kx and ky are where the source's corner (0, 0) lands. Moving t so that the corner sits on a
    // whole cell lets heights copy across without blur. For a 3 wide source with m[0] = cell and
    // t.x = 10.3 the corner lands at 8.8, goes to 9, and t.x becomes 10.5.
    const double kx = (-m[0] * source->cx - m[1] * source->cy) / cell + t.x;
    const double ky = (-m[2] * source->cx - m[3] * source->cy) / cell + t.y;
    t.x += std::round(kx) - kx;
    t.y += std::round(ky) - ky;
  }
  // c is not touched until the patch, field and link are complete, so a false return or an
  // exception before then leaves it as it was.
  SourcePatch patch = renderSourcePatch(*source, m, t, cell, z, base, kUnboundedClip);
  if (patch.tooLarge) return false;
  HeightGridRef field = newHeightGrid(patch.w, patch.h,
                                      {reliefOrigin.x + static_cast<double>(patch.x0) * cell,
                                       reliefOrigin.y + static_cast<double>(patch.y0) * cell},
                                      cell, 0);
  field->data = std::move(patch.data);
  auto link = std::make_shared<SourceLink>();
  link->source = source;
  std::copy(m, m + 4, link->m);
  // The source centre is stored relative to the patch's centre, so it stays right when the
  // component moves by cells. A patch with x0 = 3 and w = 5 has its centre at 5.5; with t.x = 6
  // and cell 0.5, ox is 0.25, and placedSourceCentre recovers 5.5 + 0.25 / 0.5 = 6.
  link->ox = (t.x - (static_cast<double>(patch.w) / 2 + static_cast<double>(patch.x0))) * cell;
  link->oy = (t.y - (static_cast<double>(patch.h) / 2 + static_cast<double>(patch.y0))) * cell;
  link->z = z;
  link->base = base;
  // Must come after the data has moved into the field and before the mask moves out of the patch.
  link->hash = gridMaskHash(*field, patch.mask);
  c.field = std::move(field);
  c.mask = std::move(patch.mask);
  c.cellX = patch.x0;
  c.cellY = patch.y0;
  c.src = std::move(link);
  return true;
}

// A leaf without a valid link gets its present field as the new source, placed at one source cell
// per relief cell. Heights already resampled into that field are then the starting point. Groups
// and components without a field get no link.
bool ensureSourceLink(Component& c) {
  if (!c.field || hasChildren(c)) return componentCacheValid(c);
  if (componentCacheValid(c)) return true;
  const HeightGrid& f = *c.field;
  auto link = std::make_shared<SourceLink>();
  link->source = sourceFromField(f, c.mask);
  link->m[0] = f.cell;
  link->m[3] = f.cell;
  link->hash = gridMaskHash(f, c.mask);
  c.src = std::move(link);
  return true;
}

Vec2 componentCentre(const Component& c) {
  return {static_cast<double>(c.field->w) / 2 + static_cast<double>(c.cellX),
          static_cast<double>(c.field->h) / 2 + static_cast<double>(c.cellY)};
}

// Needs both a field and a link; ensureSourceLink provides the link for a leaf.
Vec2 placedSourceCentre(const Component& c) {
  const Vec2 centre = componentCentre(c);
  return {centre.x + c.src->ox / c.field->cell, centre.y + c.src->oy / c.field->cell};
}

// The finest cell size found in the component. A group takes the smallest of its visible, unhidden
// children and gives infinity when there are none, so such a group does not affect a minimum taken
// by its caller.
double componentNativeCell(const Component& c) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (!c.field) return kInf;
  if (hasChildren(c)) {
    double best = kInf;
    for (const ComponentRef& child : c.children) {
      if (!child->visible || child->hidden) continue;
      const double v = componentNativeCell(*child);
      if (v < best) best = v;
    }
    return best;
  }
  if (!componentCacheValid(c)) return c.field->cell;
  const double* m = c.src->m;
  // The columns of m are the sides of one source cell in relief units, and the shorter one counts:
  // m = {0.2, 0, 0, 0.5} gives 0.2. The floor of 1e-6 keeps the result above zero.
  return std::max(std::min(std::hypot(m[0], m[2]), std::hypot(m[1], m[3])), 1e-6);
}

std::shared_ptr<ReliefSource> sourceFromField(const HeightGrid& f,
                                              const std::vector<std::uint8_t>& mask) {
  auto source = std::make_shared<ReliefSource>();
  source->grid.w = f.w;
  source->grid.h = f.h;
  source->grid.cell = 1;
  source->grid.data = f.data;
  source->mask = mask;
  // A mask that does not match the field's size is replaced by full coverage.
  if (source->mask.size() != static_cast<std::size_t>(f.w * f.h)) {
    source->mask.assign(static_cast<std::size_t>(f.w * f.h), 255);
  }
  source->cx = static_cast<double>(f.w) / 2;
  source->cy = static_cast<double>(f.h) / 2;
  return source;
}

// Appends the taps but not the closing offset, which is left to the caller. Near an edge both taps
// may name the same cell: gs = -0.25 gives cell 0 twice, with 0.25 and 0.75, so the weights still
// sum to 1.
void pushLinearTaps(FilterTaps& taps, double gs, std::int64_t n) {
  const double kf = std::floor(gs);
  const double f = gs - kf;
  const auto k = static_cast<std::int64_t>(kf);
  // f can round up to exactly 1 when gs is a tiny negative number; then the second tap alone
  // carries the weight.
  if (f < 1) {
    taps.indices.push_back(std::clamp<std::int64_t>(k, 0, n - 1));
    taps.weights.push_back(1 - f);
  }
  if (f > 0) {
    taps.indices.push_back(std::clamp<std::int64_t>(k + 1, 0, n - 1));
    taps.weights.push_back(f);
  }
}

}  // namespace torlen
