#pragma once

// Reading the simulated stock back and editing it: heights and colours of every cell, written
// rectangles, height maps of any size and loose pieces lifted out. Arrays are in cell-index order
// (row × cols + column, row 0 at origin.y): heights in mm as float32, colours RGBA8.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct StockSimObject;

std::vector<float> readSimHeights(StockSimObject& sim);
std::vector<std::uint8_t> readSimColours(StockSimObject& sim);
// Writes a w x h rectangle of heights (and colours when withColours) with its corner at cell
// (x, y). A rectangle not inside the grid, or fewer than w × h heights (w × h × 4 colour bytes
// when colours are written), raises ValueError and writes nothing. A height that is not a number
// is written as the uncut top.
void writeSimRegion(StockSimObject& sim, std::int64_t x, std::int64_t y, std::int64_t w,
                    std::int64_t h, std::span<const float> heights,
                    std::span<const std::uint8_t> colours, bool withColours);
// Replaces the whole height field by a w x h map resampled to the grid (bilinear), and the
// colours by nearest samples when at least w × h × 4 bytes are given (else they stay). Nothing
// when the map is empty or shorter than w × h.
void loadHeightMap(StockSimObject& sim, std::int64_t w, std::int64_t h,
                   std::span<const float> heights, std::span<const std::uint8_t> colours);

enum LoosePieceResult : int { lpNone = 0, lpOnlyPiece = 1, lpRemoved = 2 };
// Lifts the piece of material nearest the point, within radius cells, out of the stock: 0 when
// no material is near (or the point is not finite), 1 when it is the only piece left, 2 removed.
int removeLoosePiece(StockSimObject& sim, Vec2 point, std::int64_t radius);

struct CellFill {
  std::vector<std::int32_t> cells;  // in the order the walk found them, the start first
  bool othersRemain = false;        // some non-zero cell is not in the piece
};
// The 8-connected piece of non-zero cells that holds start; empty when start is outside the grid
// or zero.
CellFill floodFillCells(std::span<const std::uint8_t> grid, std::int64_t width, std::int64_t height,
                        std::int64_t start);

// An integer box of cells, inclusive, empty when x0 > x1.
struct CellBox {
  std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool operator==(const CellBox&) const = default;
};
CellBox emptyCellBox();
CellBox growCellBox(const CellBox& box, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                    std::int64_t y1);
bool cellBoxEmpty(const CellBox& box);

// w × h × perCell, or -1 when w or h is not positive or the product passes available.
std::int64_t cellArraySize(std::int64_t w, std::int64_t h, std::int64_t perCell,
                           std::size_t available);

}  // namespace torlen
