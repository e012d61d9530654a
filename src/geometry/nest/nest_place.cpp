/*
 * Places part rasters on sheets of grid cells and turns the occupied sheets into a result and a
 * score. placePart tries the sheets in order, placeOnSheet picks the best orientation on one
 * sheet, findPosition searches the lowest and then leftmost free spot, and commitPlacement marks
 * the cells. They share the free-run table of a sheet: for a free cell, row[c] is the index just
 * past its free run, and for an occupied cell it is c itself. The search relies on that table and
 * on rowLongestRun matching it, so both must be updated together with each placement.
 */
#include "geometry/nest/nest_place.h"

#include <algorithm>
#include <limits>

namespace torlen {

NestPosition findPosition(const NestSheet& sheet, const SheetOccupancy& o, const PartRaster& raster,
                          std::int64_t rowLimit, const NestStopFn& stop) {
  const std::int64_t nx = sheet.nx;
  const std::int64_t maxX = nx - raster.nx;
  // rowLimit bounds the row just past the part's top, not its first row; a caller can thus rule
  // out positions that end higher than one it already has.
  const std::int64_t maxY = std::min(rowLimit, sheet.ny) - raster.ny;
  if (maxX < 0 || maxY < 0) return {};
  const std::int64_t stride = nx + 1;
  const std::int32_t* freeRuns = o.freeRuns.data();
  // The smallest need among the raster's rows. A sheet row below it can take none of them, whereas
  // a row that only fails its own raster row may still suit another one after a shift.
  std::int32_t minRun = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t run : raster.rowLongestRun) minRun = std::min(minRun, run);
  for (std::int64_t y = 0; y <= maxY; ++y) {
    if (stop && y % 16 == 15 && stop()) return {};
    // Rows from the top down: a sheet row shorter than every raster row's
    // longest run rules out every position that covers it, so the search
    // moves past it at once. The result is the same as row by row.
    bool rowsFit = true;
    std::int64_t skipTo = -1;
    for (std::int64_t j = raster.ny - 1; j >= 0; --j) {
      const std::int32_t have = o.rowLongestRun[static_cast<std::size_t>(y + j)];
      if (have < minRun) {
        // With y = 10 and sheet row 12 too short, j = 2 gives skipTo = 13, the first y whose part
        // lies wholly above that row. Going from the top down finds the highest such row first and
        // so the longest skip.
        skipTo = y + j + 1;
        break;
      }
      if (have < raster.rowLongestRun[static_cast<std::size_t>(j)]) {
        rowsFit = false;
        break;
      }
    }
    // For y = 10 and skipTo = 20 the test below compares 1 with 0, because row 15 is among those
    // passed over; for skipTo = 13 both sides are 0 and stop is not asked.
    if (skipTo >= 0) {
      // The rows passed over still ask the stop callback at its usual rows.
      if (stop && skipTo / 16 > (y + 1) / 16 && stop()) return {};
      // The loop's ++y then lands on skipTo.
      y = skipTo - 1;
      continue;
    }
    // Passing the longest-run test is necessary but not sufficient: the runs must still line up at
    // one x, which the cell search below decides.
    if (!rowsFit) continue;
    // Rows are checked round from the one that last moved the part until
    // every row has fitted at one x. Every move is to the smallest x at which
    // the blocked run could fit, so the order of checking does not change the
    // x found: the leftmost at which all runs fit.
    std::int64_t x = 0;
    std::int64_t j = 0;
    std::int64_t fitted = 0;
    while (fitted < raster.ny) {
      const std::int32_t* row = freeRuns + (y + j) * stride;
      const auto first = static_cast<std::size_t>(raster.rowStart[static_cast<std::size_t>(j)]);
      const auto last = static_cast<std::size_t>(raster.rowStart[static_cast<std::size_t>(j + 1)]);
      bool moved = false;
      for (std::size_t k = first; k < last; ++k) {
        const RowRun run = raster.runs[k];
        const std::int64_t g = row[x + run.start];
        // The run fits when the free run holding its first cell reaches at least to its end; on an
        // occupied first cell g is that cell, and the test fails at once.
        if (g >= x + run.start + run.length) continue;
        // Cell g blocks the run: its start moves past g and past the blocked
        // cells that follow g, where it cannot start either.
        std::int64_t next = g + 1;
        while (next < nx && row[next] == next) ++next;
        // In a row of 10 cells with 3 and 4 occupied, a run of start 0 and length 4 at x = 0 reads
        // g = 3; next moves over cell 4 to 5, and at x = 5 the free run ends at 10, so it fits. As
        // g is never left of the run's start, x grows with each move and the loop ends.
        x = next - run.start;
        moved = true;
        break;
      }
      if (!moved) {
        ++fitted;
        j = j + 1 == raster.ny ? 0 : j + 1;
      } else if (x > maxX) {
        break;
      } else {
        // Rows that fitted at the old x have to be checked again at the new one.
        fitted = 0;
      }
    }
    if (fitted == raster.ny) return {true, x, y};
  }
  return {};
}

// Expects a position that findPosition has just accepted on this occupancy: the cells are
// overwritten without a check that they are free.
void commitPlacement(SheetOccupancy& o, const PartRaster& raster, std::int64_t nx, std::int64_t p,
                     const NestPlacement& placement) {
  const std::int64_t x = placement.x;
  const std::int64_t y = placement.y;
  for (std::int64_t j = 0; j < raster.ny; ++j) {
    const std::int64_t r = y + j;
    std::int32_t* row = o.freeRuns.data() + r * (nx + 1);
    const auto first = static_cast<std::size_t>(raster.rowStart[static_cast<std::size_t>(j)]);
    const auto last = static_cast<std::size_t>(raster.rowStart[static_cast<std::size_t>(j + 1)]);
    auto& longest = o.rowLongestRun[static_cast<std::size_t>(r)];
    bool splitLongest = false;
    for (std::size_t k = first; k < last; ++k) {
      const auto g = static_cast<std::int32_t>(x + raster.runs[k].start);
      // Has to be read before the cells are overwritten. Cells to the right of the placed run keep
      // this end, which is still correct for them.
      const std::int32_t end = row[g];  // end of the free run that takes the cells
      for (std::int32_t c = g; c < g + raster.runs[k].length; ++c) row[c] = c;
      // Free cells to the left in the same run pointed past g and now have to stop at g. The walk
      // ends at the nearest occupied cell, whose value is its own index and so below g, leaving c
      // + 1 as the start of the old free run.
      std::int32_t c = g - 1;
      for (; c >= 0 && row[c] > g; --c) row[c] = g;
      // Only a split of a run as long as the row's longest can shorten it.
      splitLongest = splitLongest || end - (c + 1) >= longest;
    }
    if (!splitLongest) continue;
    longest = 0;
    // Hops from run to run. With 10 cells and 3 and 4 occupied, e = 0 gives length 3, e = 4 gives
    // 0 and e = 5 gives 5, so longest becomes 5. Cell f, where a run ends, is occupied or the
    // row's end, hence f + 1.
    for (std::int64_t e = 0; e < nx;) {
      const std::int32_t f = row[e];
      longest = std::max(longest, static_cast<std::int32_t>(f - e));
      e = f + 1;
    }
  }
  for (std::int64_t i = 0; i < raster.nx; ++i) {
    const std::int32_t top = raster.columnTop[static_cast<std::size_t>(i)];
    if (top <= 0) continue;
    // The skyline holds, for each column, the height reached by its highest part; a part slipped
    // in below others leaves it unchanged.
    auto& sky = o.skyline[static_cast<std::size_t>(x + i)];
    sky = std::max(sky, static_cast<std::int32_t>(y + top));
  }
  NestPlacement record = placement;
  record.partIndex = p;
  o.placements.push_back(record);
  o.usedRows = std::max(o.usedRows, y + raster.ny);
}

bool placeOnSheet(NestSheet& sheet, std::int64_t s, std::int64_t p, std::int64_t pref,
                  const NestStopFn& stop) {
  // Comes before the range check and the reference to the list, since both read
  // sheet.orientations.
  prepareOrientations(sheet, p);
  if (p < 0 || p >= static_cast<std::int64_t>(sheet.orientations.size())) return false;
  const std::vector<PartRaster>& list = sheet.orientations[static_cast<std::size_t>(p)];
  const auto count = static_cast<std::int64_t>(list.size());
  if (count == 0 || s < 0 || s >= static_cast<std::int64_t>(sheet.sheetsInUse.size())) {
    return false;
  }
  SheetOccupancy& o = sheet.sheetsInUse[static_cast<std::size_t>(s)];
  const bool prefValid = pref >= 0 && pref < count;
  std::vector<std::int64_t> candidates;
  candidates.reserve(static_cast<std::size_t>(count));
  if (prefValid) candidates.push_back(pref);
  for (std::int64_t i = 0; i < count; ++i) {
    // An out-of-range pref equals no i, so all orientations are then tried in index order.
    if (i != pref) candidates.push_back(i);
  }
  bool found = false;
  std::int64_t best = -1;
  std::int64_t bestX = 0;
  std::int64_t bestY = 0;
  std::int64_t bestScore = std::numeric_limits<std::int64_t>::max();
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    // The preferred orientation is taken wherever it fits.
    if (k == 1 && prefValid && found) break;
    // Returning here leaves the sheet untouched even if an earlier orientation fitted, as cells
    // are marked only after the loop.
    if (stop && stop()) return false;
    const PartRaster& raster = list[static_cast<std::size_t>(candidates[k])];
    // Once a candidate is found, bestScore caps the search, so the others look only at positions
    // that can match or beat it.
    const NestPosition pos = findPosition(sheet, o, raster, found ? bestScore : sheet.ny, stop);
    if (!pos.found) continue;
    // The score is the number of rows in use after placing. With usedRows = 40, parts ending at
    // row 25 and row 38 both score 40, and the lower y, then the smaller x, decides.
    const std::int64_t score = std::max(pos.y + raster.ny, o.usedRows);
    const bool better =
        !found || score < bestScore ||
        (score == bestScore && (pos.y < bestY || (pos.y == bestY && pos.x < bestX)));
    if (!better) continue;
    found = true;
    best = candidates[k];
    bestScore = score;
    bestX = pos.x;
    bestY = pos.y;
  }
  if (!found) return false;
  const PartRaster& raster = list[static_cast<std::size_t>(best)];
  const double g = sheet.cellSize;
  // Moves the raster's origin onto the corner of the chosen cell. With cell size 0.5, bestX = 4,
  // usable.minX = 10 and origin.x = 3, the shift is 9, taking x = 3 to 12.
  const Affine2 t =
      translateAffine(Vec2{static_cast<double>(bestX) * g + sheet.usable.minX - raster.origin.x,
                           static_cast<double>(bestY) * g + sheet.usable.minY - raster.origin.y});
  // Wraps the oriented and shifted part in frame and frameInverse, so the recorded transform
  // applies to coordinates outside the sheet's own frame.
  const Affine2 w =
      mulAffine(mulAffine(sheet.frameInverse, mulAffine(t, raster.transform)), sheet.frame);
  commitPlacement(o, raster, sheet.nx, p, NestPlacement{p, best, bestX, bestY, w});
  return true;
}

std::int64_t placePart(NestSheet& sheet, std::int64_t p, std::int64_t pref,
                       const NestStopFn& stop) {
  if (!sheet.ready) return -1;
  if (sheet.sheetsInUse.empty()) acquireSheet(sheet);
  for (std::int64_t s = 0; s < static_cast<std::int64_t>(sheet.sheetsInUse.size()); ++s) {
    if (placeOnSheet(sheet, s, p, pref, stop)) return s;
    // A false from placeOnSheet can mean no room or a stop; asking again keeps a stopped search
    // from going on to further sheets.
    if (stop && stop()) return -1;
  }
  if (static_cast<std::int64_t>(sheet.sheetsInUse.size()) >= sheet.maxSheets) return -1;
  const std::int64_t s = acquireSheet(sheet);
  if (placeOnSheet(sheet, s, p, pref, stop)) return s;
  // The new sheet took nothing, as placeOnSheet marks cells only when it returns true. Left in
  // use, it would count in sheetsUsed and become the last sheet that lastLength and the score are
  // taken from.
  sheet.sparePool.push_back(std::move(sheet.sheetsInUse.back()));
  sheet.sheetsInUse.pop_back();
  return -1;
}

NestResult buildNestResult(const NestSheet& sheet, std::span<const std::int64_t> order,
                           std::span<const std::int64_t> choices) {
  const std::size_t n = sheet.parts.size();
  NestResult result;
  // Parts that no sheet holds keep -1 and a default placement.
  result.sheetOf.assign(n, -1);
  result.placements.assign(n, PartPlacement{});
  double sum = 0;
  for (std::size_t s = 0; s < sheet.sheetsInUse.size(); ++s) {
    for (const NestPlacement& placement : sheet.sheetsInUse[s].placements) {
      const auto part = static_cast<std::size_t>(placement.partIndex);
      result.sheetOf[part] = static_cast<std::int64_t>(s);
      result.placements[part] = PartPlacement{true, placement.transform};
      ++result.placedCount;
      // Only the first sheet's parts are summed, so the utilisation below describes sheet 0 and
      // not the average over all sheets.
      if (s == 0) sum += sheet.partAreas[part];
    }
  }
  result.sheetsUsed = static_cast<std::int64_t>(sheet.sheetsInUse.size());
  if (result.sheetsUsed > 0) {
    // Length taken up on the last sheet: its used rows in drawing units plus the edge margin.
    result.lastLength =
        static_cast<double>(sheet.sheetsInUse.back().usedRows) * sheet.cellSize + sheet.edgeMargin;
  }
  result.utilisation = sheet.sheetArea > 1e-9 ? sum / sheet.sheetArea : 0.0;
  result.order.assign(order.begin(), order.end());
  result.orientationChoices.assign(choices.begin(), choices.end());
  result.complete = true;
  return result;
}

NestScore scoreNest(const NestSheet& sheet) {
  NestScore score;
  std::int64_t placed = 0;
  for (const SheetOccupancy& o : sheet.sheetsInUse)
    placed += static_cast<std::int64_t>(o.placements.size());
  // Holds because a part is recorded at most once over all sheets; a second record would make the
  // count too low.
  score.unplaced = static_cast<std::int64_t>(sheet.parts.size()) - placed;
  score.sheets = static_cast<std::int64_t>(sheet.sheetsInUse.size());
  if (!sheet.sheetsInUse.empty()) {
    const SheetOccupancy& last = sheet.sheetsInUse.back();
    score.lastRows = last.usedRows;
    // Sums the column heights, which can tell apart two nests whose last sheets use the same
    // number of rows.
    for (std::int32_t h : last.skyline) score.lastSkyline += h;
  }
  return score;
}

}  // namespace torlen
