/*
 * Moves stock cells between the simulation's framebuffer and CPU arrays, and removes loose pieces
 * of material. Heights live in the depth attachment as a fraction of the range from zBottom to
 * zTop, colours as four bytes per cell. Writes fill a temporary framebuffer, copy it into the
 * simulation's and mark the changed surface dirty, with the GPU state saved before and restored
 * after. Removing a piece reads the heights back, marks the solid cells, flood-fills from the one
 * nearest the picked point and writes the piece back at the bottom height, provided other material
 * remains.
 */
#include "simulation/stock/readback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/errors.h"
#include "simulation/stock/checkpoints.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/offcut.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {

namespace {

// The height range of the depth encoding, never below 1e-9 (also when it is not a number).
double depthRange(const StockSimObject& sim) {
  double range = sim.zTop - sim.zBottom;
  // NaN fails the comparison too, so depthOf never divides by zero.
  return range >= 1e-9 ? range : 1e-9;
}

// With zBottom -10 and a range of 10, height -4 becomes (-4 + 10) / 10 = 0.6. Heights outside the
// range are clamped to 0 or 1, so they read back as the bottom or top of the stock.
float depthOf(const StockSimObject& sim, double height, double range) {
  if (std::isnan(height)) return 1.0f;  // uncut
  return static_cast<float>(std::clamp((height - sim.zBottom) / range, 0.0, 1.0));
}

// The source sample of cell i of n along a map of m samples: i itself when the sizes agree.
std::int64_t nearestSample(std::int64_t i, std::int64_t n, std::int64_t m) {
  if (m == n) return i;
  // Uses the centre of the cell. For 3 cells over 2 samples the positions are 0.33, 1.0 and 1.67,
  // giving samples 0, 1 and 1.
  double s = (static_cast<double>(i) + 0.5) / static_cast<double>(n) * static_cast<double>(m);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(s), 0, m - 1);
}

// Owns its GPU handles and frees them when the scope ends, also when an exception passes through.
// It cannot be copied, since two owners would free the same handles.
struct TempTarget {
  GpuTexture depth, colour;
  GpuFramebuffer framebuffer;
  TempTarget() = default;
  TempTarget(const TempTarget&) = delete;
  TempTarget& operator=(const TempTarget&) = delete;
  ~TempTarget() {
    try {
      // The framebuffer goes before the textures attached to it.
      if (framebuffer) freeGpuFramebuffer(framebuffer);
      if (colour) freeGpuTexture(colour);
      if (depth) freeGpuTexture(depth);
    } catch (...) {
      // A lost device has nothing left to free.
    }
  }
};

// Fills a target owned by the caller, so that if a later creation throws, the destructor still
// frees the handles already stored. Without colour the framebuffer gets an empty colour handle and
// holds depth only.
void makeTempTarget(TempTarget& t, std::int64_t w, std::int64_t h, std::span<const float> depths,
                    std::span<const std::uint8_t> colours, bool withColour) {
  t.depth = newGpuTexture(w, h, tfDepth32F, std::as_bytes(depths), false, true);
  if (withColour) t.colour = newGpuTexture(w, h, tfRGBA8, std::as_bytes(colours), false, true);
  t.framebuffer = newGpuFramebufferFrom(t.colour, t.depth);
}

}  // namespace

// The number of array entries that w x h cells need, or -1 when a dimension is not positive or
// fewer entries are available. Six cells of 4 bytes fit in 24 bytes; with 23, 23 / 4 = 5 is less
// than 6 and the result is -1.
std::int64_t cellArraySize(std::int64_t w, std::int64_t h, std::int64_t perCell,
                           std::size_t available) {
  if (w <= 0 || h <= 0 || perCell <= 0) return -1;
  const auto size = static_cast<std::uint64_t>(available);
  // w × h × perCell <= size, without forming a product that could overflow.
  if (static_cast<std::uint64_t>(w) > size / static_cast<std::uint64_t>(h)) return -1;
  // Cannot overflow: the test above has shown that the product is at most size.
  std::uint64_t cells = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  if (cells > size / static_cast<std::uint64_t>(perCell)) return -1;
  return static_cast<std::int64_t>(cells * static_cast<std::uint64_t>(perCell));
}

std::vector<float> readSimHeights(StockSimObject& sim) {
  std::vector<float> d(static_cast<std::size_t>(sim.cols * sim.rows));
  readFramebufferFloats(sim.simFramebuffer, 0, 0, sim.cols, sim.rows, d);
  const double range = sim.zTop - sim.zBottom;
  // The inverse of depthOf: depth 0.6 over -10 to 0 gives -4 again. A cell written as NaN was
  // stored as 1 and comes back as zTop.
  for (float& v : d) v = static_cast<float>(sim.zBottom + range * static_cast<double>(v));
  return d;
}

std::vector<std::uint8_t> readSimColours(StockSimObject& sim) {
  std::vector<std::uint8_t> c(static_cast<std::size_t>(sim.cols * sim.rows * 4));
  readFramebufferPixels(sim.simFramebuffer, 0, 0, sim.cols, sim.rows, c);
  return c;
}

// Writes a w x h block, row by row, with its first cell at (x, y). Without withColours only the
// depths change. Colour writes are not enabled here, so a caller that passes colours must do that
// first.
void writeSimRegion(StockSimObject& sim, std::int64_t x, std::int64_t y, std::int64_t w,
                    std::int64_t h, std::span<const float> heights,
                    std::span<const std::uint8_t> colours, bool withColours) {
  // An empty region is accepted wherever it lies; a negative size goes on to the error below.
  if (w == 0 || h == 0) return;
  auto region = [&] {
    return std::to_string(w) + " x " + std::to_string(h) + " at (" + std::to_string(x) + ", " +
           std::to_string(y) + ")";
  };
  // Comparing w with cols - x, not x + w with cols, keeps huge values from overflowing the sum.
  if (x < 0 || y < 0 || w < 0 || h < 0 || x >= sim.cols || y >= sim.rows || w > sim.cols - x ||
      h > sim.rows - y)
    throw ValueError("A stock region of " + region() + " does not lie inside the " +
                     std::to_string(sim.cols) + " x " + std::to_string(sim.rows) + " grid");
  if (cellArraySize(w, h, 1, heights.size()) < 0)
    throw ValueError("A stock region of " + region() + " needs " + std::to_string(w * h) +
                     " heights, not " + std::to_string(heights.size()));
  if (withColours && cellArraySize(w, h, 4, colours.size()) < 0)
    throw ValueError("A stock region of " + region() + " needs " + std::to_string(w * h * 4) +
                     " colour bytes, not " + std::to_string(colours.size()));
  const auto cells = static_cast<std::size_t>(w * h);
  const double range = depthRange(sim);
  std::vector<float> depths(cells);
  for (std::size_t k = 0; k < cells; ++k) depths[k] = depthOf(sim, heights[k], range);
  SimGpuState state = saveGpuState();
  {
    // The inner scope frees the temporary target before the GPU state is restored.
    TempTarget t;
    makeTempTarget(t, w, h, depths,
                   withColours ? colours.first(cells * 4) : std::span<const std::uint8_t>{},
                   withColours);
    // When the target is incomplete, the stock and its dirty marks stay as they were.
    if (framebufferComplete(t.framebuffer)) {
      noScissor();
      setDepthWrite(true);
      blitFramebuffer(t.framebuffer, sim.simFramebuffer, 0, 0, w, h, x, y, withColours, true, false,
                      false);
      // The corners are inclusive: x = 10 and w = 4 mark columns 10 to 13.
      markSurfaceRectDirty(*sim.surface, x, y, x + w - 1, y + h - 1);
    }
  }
  restoreGpuState(state);
}

// Replaces the whole stock's heights from a map of any size, blended bilinearly, and its colours
// by nearest sample. A map that is empty or too short changes nothing, and missing or short
// colours leave the present ones.
void loadHeightMap(StockSimObject& sim, std::int64_t w, std::int64_t h,
                   std::span<const float> heights, std::span<const std::uint8_t> colours) {
  if (cellArraySize(w, h, 1, heights.size()) < 0) return;
  const std::int64_t cols = sim.cols, rows = sim.rows;
  const auto cells = static_cast<std::size_t>(cols * rows);
  const double range = depthRange(sim);
  std::vector<float> depths(cells);
  auto at = [&](std::int64_t i, std::int64_t j) {
    return static_cast<double>(heights[static_cast<std::size_t>(j * w + i)]);
  };
  // The bilinear axis: the two samples and the weight of the second.
  struct Axis {
    std::int64_t a, b;
    double f;
  };
  auto axis = [](std::int64_t i, std::int64_t n, std::int64_t m) {
    // Sample centres lie at whole numbers after the 0.5 is taken off. For 4 cells over 2 samples,
    // cell 1 gives 0.25: samples 0 and 1 with weight 0.25 on the second.
    double s =
        (static_cast<double>(i) + 0.5) / static_cast<double>(n) * static_cast<double>(m) - 0.5;
    // Near the edges the clamps repeat the border sample. In the same example cell 0 gives -0.25,
    // which becomes sample 0 with weight 0, and cell 3 gives 1.25, where both samples are 1.
    auto a = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(s)), 0, m - 1);
    std::int64_t b = std::min(a + 1, m - 1);
    return Axis{a, b, std::clamp(s - static_cast<double>(a), 0.0, 1.0)};
  };
  const bool same = w == cols && h == rows;
  for (std::int64_t j = 0; j < rows; ++j) {
    Axis ay = same ? Axis{j, j, 0} : axis(j, rows, h);
    for (std::int64_t i = 0; i < cols; ++i) {
      double v;
      if (same) {
        v = at(i, j);
      } else {
        Axis ax = axis(i, cols, w);
        // A NaN in one of the four samples makes the result NaN, even at weight 0, and depthOf
        // then stores the cell as uncut.
        v = (at(ax.a, ay.a) * (1 - ax.f) + at(ax.b, ay.a) * ax.f) * (1 - ay.f) +
            (at(ax.a, ay.b) * (1 - ax.f) + at(ax.b, ay.b) * ax.f) * ay.f;
      }
      depths[static_cast<std::size_t>(j * cols + i)] = depthOf(sim, v, range);
    }
  }
  const bool withColours = cellArraySize(w, h, 4, colours.size()) >= 0;
  std::vector<std::uint8_t> resampled;
  if (withColours) {
    resampled.resize(cells * 4);
    for (std::int64_t j = 0; j < rows; ++j) {
      std::int64_t sj = nearestSample(j, rows, h);
      for (std::int64_t i = 0; i < cols; ++i) {
        std::int64_t si = nearestSample(i, cols, w);
        std::copy_n(colours.begin() + static_cast<std::ptrdiff_t>((sj * w + si) * 4), 4,
                    resampled.begin() + static_cast<std::ptrdiff_t>((j * cols + i) * 4));
      }
    }
  }
  SimGpuState state = saveGpuState();
  {
    TempTarget t;
    // The target has a colour attachment even without colours in the map; it then starts without
    // data.
    makeTempTarget(t, cols, rows, depths, resampled, true);
    if (framebufferComplete(t.framebuffer)) {
      noScissor();
      setDepthWrite(true);
      setColorWrite(true);
      // Brings the stock's present colours into the target first, so that the copy back does not
      // lose them.
      if (!withColours)
        blitFramebuffer(sim.simFramebuffer, t.framebuffer, 0, 0, cols, rows, 0, 0, true, false,
                        false, false);
      copyFramebuffer(t.framebuffer, sim.simFramebuffer, cols, rows);
      markSurfaceAllDirty(*sim.surface);
    }
  }
  restoreGpuState(state);
}

namespace {

// The walk of floodFillCells: the piece's cells as columns and rows in the order found, the
// grid inside a border of empty cells with every cell still to visit at 1 (the piece's cells are
// 0 afterwards), and the piece's box.
struct CellWalk {
  // Also the queue of the walk: cells are added at the end while earlier ones are still being
  // visited.
  std::vector<std::int32_t> xs, ys;
  std::vector<std::uint8_t> open;
  std::size_t stride = 0;
  CellBox box;
  // Whether material outside the piece was left over after the walk.
  bool othersRemain = false;
};

// Collects the cells joined to start, by sides or corners, breadth first. A bad size, a start
// outside the grid or an empty start cell gives a walk without cells.
CellWalk walkCells(std::span<const std::uint8_t> grid, std::int64_t width, std::int64_t height,
                   std::int64_t start) {
  CellWalk walk;
  std::int64_t n = cellArraySize(width, height, 1, grid.size());
  if (n < 0 || start < 0 || start >= n || !grid[static_cast<std::size_t>(start)]) return walk;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t stride = w + 2;
  walk.stride = stride;
  std::vector<std::uint8_t>& open = walk.open;
  // A 3 x 2 grid gets a stride of 5 and 20 cells, with grid cell (0, 0) at index 6.
  open.assign(stride * (h + 2), 0);
  // Any nonzero grid value becomes exactly 1, the value the search for remaining cells looks for.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) open[(y + 1) * stride + x + 1] = grid[y * w + x] != 0;
  // The row above left to right, the two beside, the row below left to right; the border lets
  // every neighbour of a grid cell be read without a bounds test.
  const auto s = static_cast<std::ptrdiff_t>(stride);
  // Entry d here must match dxs[d] and dys[d]: one moves through the bordered array, the others
  // give the grid position of the same neighbour.
  const std::ptrdiff_t steps[8] = {-s - 1, -s, -s + 1, -1, 1, s - 1, s, s + 1};
  const std::int32_t dxs[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  const std::int32_t dys[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  auto x0 = static_cast<std::int32_t>(start % width), y0 = static_cast<std::int32_t>(start / width);
  walk.xs.push_back(x0);
  walk.ys.push_back(y0);
  open[static_cast<std::size_t>(y0 + 1) * stride + static_cast<std::size_t>(x0 + 1)] = 0;
  std::int32_t minX = x0, maxX = x0, minY = y0, maxY = y0;
  // Goes by index and copies x and y, because push_back may move the vectors' storage during the
  // loop.
  for (std::size_t k = 0; k < walk.xs.size(); ++k) {
    const std::int32_t x = walk.xs[k], y = walk.ys[k];
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    std::uint8_t* at =
        open.data() + static_cast<std::size_t>(y + 1) * stride + static_cast<std::size_t>(x + 1);
    for (int d = 0; d < 8; ++d)
      if (at[steps[d]]) {
        // Cleared when found, not when visited; otherwise a cell with several neighbours in the
        // piece would be queued more than once.
        at[steps[d]] = 0;
        walk.xs.push_back(x + dxs[d]);
        walk.ys.push_back(y + dys[d]);
      }
  }
  walk.box = {minX, minY, maxX, maxY};
  // Whatever is still 1 was not reached from start, so it belongs to another piece.
  walk.othersRemain = std::find(open.begin(), open.end(), std::uint8_t{1}) != open.end();
  return walk;
}

}  // namespace

// Returns the walk's cells as indices into the unbordered grid, start first: column 2 of row 1 at
// width 4 is cell 6.
CellFill floodFillCells(std::span<const std::uint8_t> grid, std::int64_t width, std::int64_t height,
                        std::int64_t start) {
  CellWalk walk = walkCells(grid, width, height, start);
  CellFill out;
  out.cells.resize(walk.xs.size());
  for (std::size_t k = 0; k < walk.xs.size(); ++k)
    out.cells[k] =
        static_cast<std::int32_t>(static_cast<std::int64_t>(walk.ys[k]) * width + walk.xs[k]);
  out.othersRemain = walk.othersRemain;
  return out;
}

CellBox emptyCellBox() { return {}; }

// Corners are inclusive, so a box with x0 equal to x1 is one column wide and not empty.
bool cellBoxEmpty(const CellBox& box) { return box.x0 > box.x1 || box.y0 > box.y1; }

// An empty addition leaves the box alone, and an empty box is replaced outright, so that its own
// corners never enter the minimum and maximum.
CellBox growCellBox(const CellBox& box, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                    std::int64_t y1) {
  if (x0 > x1 || y0 > y1) return box;
  if (cellBoxEmpty(box)) return {x0, y0, x1, y1};
  return {std::min(box.x0, x0), std::min(box.y0, y0), std::max(box.x1, x1), std::max(box.y1, y1)};
}

// Cuts the piece nearest the point down to zBottom, unless it is the only one. The radius is in
// cells, and a point with no material in reach changes nothing.
int removeLoosePiece(StockSimObject& sim, Vec2 point, std::int64_t radius) {
  // The point comes from a pick that can miss: compared in floating point before any conversion.
  double fx = std::floor((point.x - sim.origin.x) / sim.cell);
  double fy = std::floor((point.y - sim.origin.y) / sim.cell);
  if (!std::isfinite(fx) || !std::isfinite(fy) || radius < 0) return lpNone;
  const auto r = static_cast<double>(radius);
  const std::int64_t cols = sim.cols, rows = sim.rows;
  // Rejects far-off points while they are still floating point, since converting a value beyond
  // the integer range is undefined. The limits are slightly wide; the search loops clip to the
  // grid.
  if (fx < -r - 1 || fy < -r - 1 || fx > static_cast<double>(cols) + r ||
      fy > static_cast<double>(rows) + r)
    return lpNone;
  const auto cx = static_cast<std::int64_t>(fx), cy = static_cast<std::int64_t>(fy);
  std::vector<float> top = readSimHeights(sim);
  const auto cells = static_cast<std::size_t>(cols * rows);
  const std::vector<float>* under = sim.undersideHeights && sim.undersideHeights->size() >= cells
                                        ? sim.undersideHeights.get()
                                        : nullptr;
  std::vector<std::uint8_t> solid(cells);
  for (std::size_t k = 0; k < cells; ++k) {
    double floor = under ? static_cast<double>((*under)[k]) : sim.zBottom;
    // The exact opposite of the hole test in turnCells, so both agree on which cells hold
    // material.
    solid[k] = static_cast<double>(top[k]) > floor + 1e-5 ? 1 : 0;
  }
  // The nearest solid cell of the square (rows outer, columns inner; the first on a tie).
  std::int64_t found = -1, best = std::numeric_limits<std::int64_t>::max();
  // The square is clipped to the grid: with cx = 5, radius 2 and 6 columns, only columns 3 to 5
  // are searched.
  for (std::int64_t y = std::max<std::int64_t>(cy - radius, 0);
       y <= std::min(cy + radius, rows - 1); ++y)
    for (std::int64_t x = std::max<std::int64_t>(cx - radius, 0);
         x <= std::min(cx + radius, cols - 1); ++x) {
      std::int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (solid[static_cast<std::size_t>(y * cols + x)] && d2 < best) {
        best = d2;
        found = y * cols + x;
      }
    }
  if (found < 0) return lpNone;
  CellWalk piece = walkCells(solid, cols, rows, found);
  // Returns before anything is written, so the last piece stays whole.
  if (!piece.othersRemain) return lpOnlyPiece;
  const CellBox box = piece.box;
  const std::int64_t bw = box.x1 - box.x0 + 1, bh = box.y1 - box.y0 + 1;
  // The piece's cells are the solid ones the walk took (0 in its grid).
  auto inPiece = [&](std::int64_t x, std::int64_t y) {
    // Both tests are needed: holes are 0 in the walk's grid as well, and cells of other pieces
    // inside the box are still 1.
    return solid[static_cast<std::size_t>(y * cols + x)] &&
           !piece.open[static_cast<std::size_t>(y + 1) * piece.stride +
                       static_cast<std::size_t>(x + 1)];
  };
  const auto bottom = static_cast<float>(sim.zBottom);
  // Covers the piece's whole box, so cells in it that are not part of the piece are written back
  // with their own heights.
  std::vector<float> region(static_cast<std::size_t>(bw * bh));
  for (std::int64_t y = 0; y < bh; ++y)
    for (std::int64_t x = 0; x < bw; ++x)
      region[static_cast<std::size_t>(y * bw + x)] =
          inPiece(box.x0 + x, box.y0 + y)
              ? bottom
              : top[static_cast<std::size_t>((box.y0 + y) * cols + box.x0 + x)];
  SimGpuState state = saveGpuState();
  noScissor();
  writeSimRegion(sim, box.x0, box.y0, bw, bh, region, {}, false);
  if (under) {
    // The array is shared, so a copy is changed and other holders keep the old heights. Lowering
    // the underside too lets both faces meet at zBottom, which leaves no thickness.
    auto lowered = std::make_shared<std::vector<float>>(*under);
    for (std::int64_t y = box.y0; y <= box.y1; ++y)
      for (std::int64_t x = box.x0; x <= box.x1; ++x)
        if (inPiece(x, y)) (*lowered)[static_cast<std::size_t>(y * cols + x)] = bottom;
    // Passes the present colours on, since setUnderside replaces both references.
    setUnderside(sim, std::move(lowered), sim.undersideColours);
  }
  restoreGpuState(state);
  return lpRemoved;
}

int removeOffcut(StockSimObject& sim, Vec2 p, std::int64_t radiusCells) {
  return removeLoosePiece(sim, p, radiusCells);
}

}  // namespace torlen
