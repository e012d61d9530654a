/*
 * Turns a height-field stock over on the CPU and keeps the data of its lower face. A flip reads
 * the top face from the GPU, fills in whatever the underside lacks, mirrors and swaps both faces
 * into new arrays, then writes the new top and installs the new underside. The underside arrays
 * are replaced as a whole, and each replacement raises a generation count. The old arrays must
 * stay in place until the turned cells are complete, because the turn reads them through raw
 * pointers.
 */
#include "simulation/stock/flip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"
#include "simulation/stock/stock_steps.h"

namespace torlen {

// Applying it twice gives i back. With 4 columns and 3 rows, cell 1 goes to 2 across columns, and
// to 1 + 4 * 2 = 9 otherwise.
std::int64_t mirrorCellIndex(std::int64_t i, std::int64_t cols, std::int64_t rows,
                             bool flipAcrossColumns) {
  std::int64_t row = i / cols, col = i % cols;
  return flipAcrossColumns ? row * cols + (cols - 1 - col) : col + cols * (rows - 1 - row);
}

void setUnderside(StockSimObject& sim, std::shared_ptr<std::vector<float>> heights,
                  std::shared_ptr<std::vector<std::uint8_t>> colours) {
  sim.undersideHeights = std::move(heights);
  sim.undersideColours = std::move(colours);
  // Counts every replacement, also one that only drops the underside.
  ++sim.undersideGeneration;
  if (sim.surface) markSurfaceAllDirty(*sim.surface);
}

std::vector<float> undersideHeightsOrFlat(const StockSimObject& sim) {
  auto cells = static_cast<std::size_t>(sim.cols * sim.rows);
  // An array shorter than the grid counts as no underside; a longer one is cut to the grid.
  if (sim.undersideHeights && sim.undersideHeights->size() >= cells)
    return {sim.undersideHeights->begin(),
            sim.undersideHeights->begin() + static_cast<std::ptrdiff_t>(cells)};
  return std::vector<float>(cells, static_cast<float>(sim.zBottom));
}

void setUndersideHeights(StockSimObject& sim, std::int64_t w, std::int64_t h,
                         std::span<const float> heights) {
  if (cellArraySize(w, h, 1, heights.size()) < 0) {
    // With nothing to drop, the generation and the surface stay untouched.
    if (sim.undersideHeights || sim.undersideColours) setUnderside(sim, nullptr, nullptr);
    return;
  }
  const std::int64_t cols = sim.cols, rows = sim.rows;
  // Maps the centre of cell i to a sample. For 4 cells over 2 samples, cell 1 gives 1.5 / 4 * 2 =
  // 0.75, so sample 0, and cell 2 gives 1.25, so sample 1.
  auto sample = [](std::int64_t i, std::int64_t n, std::int64_t m) {
    if (m == n) return i;
    double s = (static_cast<double>(i) + 0.5) / static_cast<double>(n) * static_cast<double>(m);
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(s), 0, m - 1);
  };
  auto out = std::make_shared<std::vector<float>>(static_cast<std::size_t>(cols * rows));
  const auto flat = static_cast<float>(sim.zBottom);
  for (std::int64_t j = 0; j < rows; ++j) {
    std::int64_t sj = sample(j, rows, h);
    for (std::int64_t i = 0; i < cols; ++i) {
      float v = heights[static_cast<std::size_t>(sj * w + sample(i, cols, w))];
      (*out)[static_cast<std::size_t>(j * cols + i)] = std::isnan(v) ? flat : v;
    }
  }
  // Without colours, the next flipStock takes them from the skin pixels.
  setUnderside(sim, std::move(out), nullptr);
}

bool noStockFlip(const StockSimObject& sim) { return sim.flipIndex < 0; }

// The spans are read without bounds checks: the heights need cols * rows entries, the colours four
// times as many.
TurnedCells turnCells(std::span<const float> top, std::span<const float> under,
                      std::span<const std::uint8_t> topColours,
                      std::span<const std::uint8_t> underColours, std::int64_t cols64,
                      std::int64_t rows64, double zBottom, double zTop, bool acrossColumns) {
  const auto cols = static_cast<std::size_t>(cols64), rows = static_cast<std::size_t>(rows64);
  const std::size_t cells = cols * rows;
  TurnedCells out;
  out.top.resize(cells);
  out.under = std::make_shared<std::vector<float>>(cells);
  out.topColours.resize(cells * 4);
  out.underColours = std::make_shared<std::vector<std::uint8_t>>(cells * 4);
  const auto bottom = static_cast<float>(zBottom);
  float* nt = out.top.data();
  float* nu = out.under->data();
  std::uint8_t* ntc = out.topColours.data();
  std::uint8_t* nuc = out.underColours->data();
  const float* t0 = top.data();
  const float* u0 = under.data();
  const std::uint8_t* tc = topColours.data();
  const std::uint8_t* uc = underColours.data();
  // Row by row: cell (c, r) lands at (cols - 1 - c, r) across columns, else at (c, rows - 1 - r)
  // (mirrorCellIndex); colours move as 4-byte words.
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t from = r * cols;
    const std::size_t to = acrossColumns ? r * cols : (rows - 1 - r) * cols;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t i = from + c, j = acrossColumns ? to + (cols - 1 - c) : to + c;
      const double t = t0[i], u = u0[i];
      // A cell thinner than 1e-5 is cut through.
      const bool hole = u + 1e-5 >= t;
      // Mirrors heights about the middle of the stock, which keeps the thickness. With zBottom -10
      // and zTop 0, a cell from -10 up to -3 gets top 0 and underside -7.
      nt[j] = hole ? bottom : static_cast<float>(zTop + zBottom - u);
      nu[j] = hole ? bottom : static_cast<float>(zTop + zBottom - t);
      // A hole stays a hole: its top keeps the colour it had.
      std::memcpy(ntc + 4 * j, hole ? tc + 4 * i : uc + 4 * i, 4);
      std::memcpy(nuc + 4 * j, tc + 4 * i, 4);
    }
  }
  return out;
}

void writeTurnedStock(StockSimObject& sim, TurnedCells& turned) {
  noScissor();
  // writeSimRegion turns on depth writes itself but leaves colour writes as they are.
  setColorWrite(true);
  writeSimRegion(sim, 0, 0, sim.cols, sim.rows, turned.top, turned.topColours, true);
  setUnderside(sim, std::move(turned.under), std::move(turned.underColours));
  sim.flipped = !sim.flipped;
}

void flipStock(StockSimObject& sim) {
  SimGpuState state = saveGpuState();
  const std::vector<float> top = readSimHeights(sim);
  const std::vector<std::uint8_t> topColours = readSimColours(sim);
  const auto cells = static_cast<std::size_t>(sim.cols * sim.rows);
  // Declared out here because underColours may point into it until turnCells returns.
  std::vector<std::uint8_t> skin;
  const std::uint8_t* underColours = nullptr;
  if (sim.undersideColours && sim.undersideColours->size() >= cells * 4) {
    underColours = sim.undersideColours->data();
  } else {
    skin = readSkinPixels(sim);
    underColours = skin.data();
  }
  std::vector<float> flat;
  const float* under = nullptr;
  if (sim.undersideHeights && sim.undersideHeights->size() >= cells) {
    under = sim.undersideHeights->data();
  } else {
    flat.assign(cells, static_cast<float>(sim.zBottom));
    under = flat.data();
  }
  // The result owns new arrays, so writeTurnedStock can replace the underside that was just read.
  TurnedCells turned = turnCells(top, {under, cells}, topColours, {underColours, cells * 4},
                                 sim.cols, sim.rows, sim.zBottom, sim.zTop, sim.flipAcrossColumns);
  writeTurnedStock(sim, turned);
  restoreGpuState(state);
}

}  // namespace torlen
