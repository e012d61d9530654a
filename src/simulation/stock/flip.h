#pragma once

// Turning the stock over: the underside (heights and colours of the material's lower surface per
// cell, shared and replaced as a whole) and the turn at the sim's flip index.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace torlen {

struct StockSimObject;

// Turns the stock over now, about columns or rows as flipAcrossColumns says.
void flipStock(StockSimObject& sim);
// Where cell i lands when the stock is turned over.
std::int64_t mirrorCellIndex(std::int64_t i, std::int64_t cols, std::int64_t rows,
                             bool flipAcrossColumns);
// Replaces both references (nil allowed) and marks the whole surface dirty.
void setUnderside(StockSimObject& sim, std::shared_ptr<std::vector<float>> heights,
                  std::shared_ptr<std::vector<std::uint8_t>> colours);
// A copy of the underside, or zBottom for every cell without one.
std::vector<float> undersideHeightsOrFlat(const StockSimObject& sim);
// The underside from a w x h map (nearest samples, any size), colours dropped; a map that is
// empty or shorter than w × h drops the underside. A height that is not a number counts as the
// flat bottom.
void setUndersideHeights(StockSimObject& sim, std::int64_t w, std::int64_t h,
                         std::span<const float> heights);
bool noStockFlip(const StockSimObject& sim);

}  // namespace torlen
