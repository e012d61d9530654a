#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/nest/nest_sheet.h"

namespace torlen {

struct PartPlacement {
  bool placed = false;
  Affine2 transform{0, 0, 0, 0, 0, 0};  // world outline to placed position; zero when unplaced
};

// The summary of one trial nest.
struct NestResult {
  std::vector<std::int64_t> sheetOf;  // by part: sheet number, -1 when not placed
  std::vector<PartPlacement> placements;
  std::int64_t sheetsUsed = 0;
  std::int64_t placedCount = 0;
  double lastLength = 0;   // length taken up on the last sheet, in the growing direction
  double utilisation = 0;  // part area on sheet 0 over the sheet's outer area
  std::vector<std::int64_t> order;
  std::vector<std::int64_t> orientationChoices;  // by part: preferred orientation, -1 free
  std::int64_t evaluations = 0;
  bool complete = false;  // the trial ran to the end of its order
};

// Compared lexicographically, smaller is better.
struct NestScore {
  std::int64_t unplaced = 0;
  std::int64_t sheets = 0;
  std::int64_t lastRows = 0;
  std::int64_t lastSkyline = 0;
  auto operator<=>(const NestScore&) const = default;
};

struct NestPosition {
  bool found = false;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The lowest row, then the leftmost column, below the row limit at which every
// cell of the raster falls on a free cell.
NestPosition findPosition(const NestSheet& sheet, const SheetOccupancy& o, const PartRaster& raster,
                          std::int64_t rowLimit, const NestStopFn& stop);

// Marks the raster's cells at the placement as taken.
void commitPlacement(SheetOccupancy& o, const PartRaster& raster, std::int64_t nx, std::int64_t p,
                     const NestPlacement& placement);

// Places part p on sheet s in its best orientation (pref first when >= 0).
bool placeOnSheet(NestSheet& sheet, std::int64_t s, std::int64_t p, std::int64_t pref,
                  const NestStopFn& stop);

// The sheet number that took part p, or -1.
std::int64_t placePart(NestSheet& sheet, std::int64_t p, std::int64_t pref, const NestStopFn& stop);

NestResult buildNestResult(const NestSheet& sheet, std::span<const std::int64_t> order,
                           std::span<const std::int64_t> choices);
NestScore scoreNest(const NestSheet& sheet);

}  // namespace torlen
