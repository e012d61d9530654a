/*
 * Turns the sheet and the parts into cell rasters in a common nesting frame and manages the sheets
 * of a trial. prepareSheet must run first: it sets the frame, the cell size and the free-run
 * tables, and sets ready only at its end. prepareOrientations then rasterises a part on demand,
 * once per turn and mirror side, with that same frame and cell size. acquireSheet copies the
 * untouched tables into a record for a trial to fill, and releaseSheets puts the records in a pool
 * so that their storage is used again.
 */
#include "geometry/nest/nest_sheet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "geometry/raster/raster.h"

namespace torlen {

namespace {

constexpr double kTurn = 6.283185307179586;

// Column numbers up to nx, and nx + 1 entries per row, stay within int32.
static_assert(kMaxSheetCells + 1 <= std::numeric_limits<std::int32_t>::max());

[[noreturn]] void nestFail(const std::string& text) { throw ValueError("nest: " + text); }

// Outer rings: those of positive signed area.
PolygonSet outerRings(std::span<const Polyline> set) {
  PolygonSet out;
  for (const Polyline& ring : set) {
    // Holes and rings without area drop out, so the caller's part becomes solid.
    if (polygonArea(ring) > 0) out.push_back(ring);
  }
  return out;
}

double rectWidth(const Rect& r) { return r.maxX - r.minX; }
double rectHeight(const Rect& r) { return r.maxY - r.minY; }

// The automatic cell: 500 cells along the longer side within 0.2 .. 1.5,
// grown past 1.5 only as far as the raster must to stay within kMaxSheetCells.
double automaticCellSize(double w, double h) {
  // A longer side of 250 gives 0.5. For 8192 x 8192 the clamp gives 1.5, and the next line raises
  // it to sqrt(2^26 / 2^22) = 4, which makes 2048 x 2048 cells, just the limit.
  double cell = std::clamp(std::max(w, h) / 500.0, 0.2, 1.5);
  const double limit = static_cast<double>(kMaxSheetCells);
  cell = std::max({cell, std::sqrt(w * h / limit), std::max(w, h) / limit});
  // Counts cells as prepareSheet does, with at least one each way. The loop below makes up for
  // rounding in the square root by growing the cell in tiny steps; its finite test keeps an
  // infinite or NaN size from looping.
  auto cells = [&](double g) {
    return std::max(1.0, std::floor(w / g)) * std::max(1.0, std::floor(h / g));
  };
  while (std::isfinite(cell) && cells(cell) > limit) cell *= 1.0 + 1e-9;
  return cell;
}

// Runs of set cells of row r of the grid, as freeRuns-style "next blocked"
// entries are built from usable cells.
void buildFreeRunRow(const ByteGrid& grid, std::int64_t r, std::int32_t* row,
                     std::int32_t& longest) {
  const std::int64_t nx = grid.nx;
  row[nx] = static_cast<std::int32_t>(nx);
  longest = 0;
  // Goes from right to left because each entry builds on its right neighbour. Usable cells 1 1 0 1
  // 1 give the row 2 2 2 5 5 5 and a longest run of 2.
  for (std::int64_t c = nx - 1; c >= 0; --c) {
    const bool usable = grid.cells[static_cast<std::size_t>(r * nx + c)] != 0;
    row[c] = usable ? row[c + 1] : static_cast<std::int32_t>(c);
    longest = std::max(longest, static_cast<std::int32_t>(row[c] - c));
  }
}

// Sets the cells that the rings' edges pass through, sampled at most one cell
// apart, so that features narrower than a cell still occupy it.
void markOutlineCells(const PolygonSet& rings, const Rect& b, double g, ByteGrid& grid) {
  const std::int64_t rx = grid.nx;
  const std::int64_t ry = grid.ny;
  auto mark = [&](Vec2 p) {
    // A point on the far edge would fall one past the last cell: with a width of four cells it
    // gives 4, which is clamped to 3.
    const double fx = std::clamp(std::trunc((p.x - b.minX) / g), 0.0, static_cast<double>(rx - 1));
    const double fy = std::clamp(std::trunc((p.y - b.minY) / g), 0.0, static_cast<double>(ry - 1));
    // A NaN passes through the clamp and differs from itself; it has to be dropped before the
    // conversion to an integer, which is undefined for it.
    if (!(fx == fx) || !(fy == fy)) return;
    grid.cells[static_cast<std::size_t>(static_cast<std::int64_t>(fy) * rx +
                                        static_cast<std::int64_t>(fx))] = 1;
  };
  for (const Polyline& ring : rings) {
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Vec2 u = ring[k];
      // The index wraps, so the edge from the last point to the first is marked too.
      const Vec2 w = ring[(k + 1) % ring.size()];
      const double steps = std::ceil(std::hypot(w.x - u.x, w.y - u.y) / g);
      // An edge 2.5 cells long gets 3 steps and so 4 samples. A zero or NaN length falls back to
      // one step, which avoids dividing by zero below.
      const std::int64_t m = steps >= 1 ? static_cast<std::int64_t>(steps) : 1;
      for (std::int64_t s = 0; s <= m; ++s) {
        const double t = static_cast<double>(s) / static_cast<double>(m);
        mark(u + t * (w - u));
      }
    }
  }
}

// Packs the grid into runs per row. The rows 1 1 0 1 and 0 0 0 0 give the runs {0, 2} and {3, 1},
// rowStart 0 2 2, rowLongestRun 2 0 and columnTop 1 1 0 1.
PartRaster rasterFromGrid(const ByteGrid& grid, const Affine2& transform, Vec2 origin) {
  PartRaster raster;
  raster.transform = transform;
  raster.nx = grid.nx;
  raster.ny = grid.ny;
  raster.origin = origin;
  raster.rowStart.reserve(static_cast<std::size_t>(grid.ny + 1));
  raster.rowLongestRun.assign(static_cast<std::size_t>(grid.ny), 0);
  raster.columnTop.assign(static_cast<std::size_t>(grid.nx), 0);
  for (std::int64_t r = 0; r < grid.ny; ++r) {
    raster.rowStart.push_back(static_cast<std::int32_t>(raster.runs.size()));
    std::int64_t c = 0;
    while (c < grid.nx) {
      if (grid.cells[static_cast<std::size_t>(r * grid.nx + c)] == 0) {
        ++c;
        continue;
      }
      const std::int64_t first = c;
      while (c < grid.nx && grid.cells[static_cast<std::size_t>(r * grid.nx + c)] != 0) {
        // Rows are visited upwards, so the last write to a column is its highest occupied row.
        raster.columnTop[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(r + 1);
        ++c;
      }
      const auto length = static_cast<std::int32_t>(c - first);
      raster.runs.push_back({static_cast<std::int32_t>(first), length});
      auto& longest = raster.rowLongestRun[static_cast<std::size_t>(r)];
      longest = std::max(longest, length);
    }
  }
  // The closing entry lets the runs of row r be read as rowStart[r] up to rowStart[r + 1], the
  // last row and empty rows included.
  raster.rowStart.push_back(static_cast<std::int32_t>(raster.runs.size()));
  return raster;
}

// One orientation R of the part P; false when it is skipped.
bool addOrientation(NestSheet& sheet, const PolygonSet& p, const Affine2& r, double spacing,
                    double tolerance, std::vector<PartRaster>& out) {
  const double g = sheet.cellSize;
  PolygonSet q = transformPolylines(p, r);
  // Each part grows by half the spacing, so two grown parts that touch leave the full spacing
  // between the real outlines: 4 + 4 for a spacing of 8.
  if (spacing > 1e-9) q = offsetPolygons(q, spacing / 2, tolerance, jkRound, {});
  if (q.empty()) return false;
  const Rect b = polylinesBounds(q);
  // Rounded up so that the raster covers the whole outline: a width of 10.2 cells takes 11.
  const double cx = std::max(1.0, std::ceil(rectWidth(b) / g));
  const double cy = std::max(1.0, std::ceil(rectHeight(b) / g));
  // The comparisons are written so that a NaN extent skips the orientation.
  if (!(cx <= static_cast<double>(sheet.nx)) || !(cy <= static_cast<double>(sheet.ny))) {
    return false;
  }
  ByteGrid grid = newByteGrid(static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy),
                              Vec2{b.minX + g / 2, b.minY + g / 2}, g);
  fillPolygonsInGrid(q, grid, 1, false);
  // Adds the edge cells to the filled ones; both passes write 1, so overlaps do no harm.
  markOutlineCells(q, b, g, grid);
  // The stored transform is the bare turn or mirror, while the origin is the corner of the grown
  // outline; the spacing shows only in the origin and the cells.
  out.push_back(rasterFromGrid(grid, r, Vec2{b.minX, b.minY}));
  return true;
}

}  // namespace

NestSettings defaultNestSettings() { return NestSettings{}; }

double effectiveSpacing(const NestSettings& settings) {
  // A NaN fails the comparison and so ends up as 0, like a negative value.
  return settings.partSpacing > 0 ? settings.partSpacing : 0.0;
}

double effectiveBorderGap(const NestSettings& settings) {
  return settings.borderGap > 0 ? settings.borderGap : 0.0;
}

std::int64_t effectiveRotationSteps(const NestSettings& settings) {
  return std::clamp<std::int64_t>(settings.rotationSteps, 1, kMaxRotationSteps);
}

Affine2 sheetFrame(std::span<const Polyline> sheet, const NestSettings& settings) {
  const Rect bounds = polylinesBounds(sheet);
  const Vec2 c{(bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2};
  const double sx = (settings.nestFrom == 1 || settings.nestFrom == 3) ? -1.0 : 1.0;
  const double sy = (settings.nestFrom == 2 || settings.nestFrom == 3) ? -1.0 : 1.0;
  // The flip is about the centre of the bounds, so the sheet keeps its place: on a sheet from 0 to
  // 100, x = 10 goes to 90.
  const Affine2 flip = scaleAbout(sx, sy, c);
  // The matrix swaps X and Y. A swap or a single flip alone makes the frame mirroring, while two
  // flips together are a half turn.
  if (settings.direction == 1) return mulAffine(Affine2{0, 1, 1, 0, 0, 0}, flip);
  return flip;
}

PolygonSet transformPolylines(std::span<const Polyline> set, const Affine2& m) {
  const bool mirror = isMirroring(m);
  PolygonSet out;
  out.reserve(set.size());
  for (const Polyline& ring : set) {
    Polyline mapped;
    mapped.reserve(ring.size());
    for (Vec2 p : ring) mapped.push_back(applyAffine(m, p));
    // Mirroring turns the sign of a ring's area round. Without the reversal outerRings would keep
    // the holes and drop the outlines.
    if (mirror) std::reverse(mapped.begin(), mapped.end());
    out.push_back(std::move(mapped));
  }
  return out;
}

NestSheet prepareSheet(std::span<const PolygonSet> parts, std::span<const Polyline> sheetOutline,
                       const NestSettings& settings, std::int64_t maxSheets) {
  NestSheet sheet;
  sheet.parts.assign(parts.begin(), parts.end());
  sheet.settings = settings;
  sheet.maxSheets = maxSheets <= 0 ? 1 : maxSheets;
  sheet.orientations.resize(parts.size());
  // From here on, an early return leaves ready false, and prepareOrientations then does nothing.
  if (parts.empty() || sheetOutline.empty()) return sheet;

  sheet.frame = sheetFrame(sheetOutline, settings);
  sheet.frameInverse = invertAffine(sheet.frame);
  const PolygonSet s = transformPolylines(sheetOutline, sheet.frame);
  const double h = effectiveSpacing(settings) / 2;
  const double gap = effectiveBorderGap(settings);
  // Parts are already grown by h, so the region only moves by the difference. A gap of 10 with h =
  // 4 shrinks it by 6, and 6 + 4 gives 10; a gap of 0 widens it by 4; the default settings need no
  // offset.
  const PolygonSet u = std::abs(gap - h) > 1e-9 ? offsetPolygons(s, h - gap, 0.05, jkMiter, {}) : s;
  if (u.empty()) return sheet;
  const Rect usable = polylinesBounds(u);
  const double w = rectWidth(usable);
  const double ht = rectHeight(usable);
  // Written as negations so that a NaN extent also leaves here.
  if (!(w > 0) || !(ht > 0)) return sheet;
  sheet.usable = usable;
  sheet.edgeMargin = std::max(0.0, gap - h);
  double area = 0;
  // Uses the outline before the offset and its outer rings only, so neither the border gap nor
  // holes in the sheet reduce the area.
  for (const Polyline& ring : s) {
    const double a = polygonArea(ring);
    if (a > 0) area += a;
  }
  sheet.sheetArea = std::abs(area);

  // A NaN cell size does not count as automatic; it reaches the finite check below and raises the
  // error.
  const bool automatic = !(settings.cellSize > 0) && !std::isnan(settings.cellSize);
  const double g = automatic ? automaticCellSize(w, ht) : settings.cellSize;
  if (!std::isfinite(g)) nestFail("the raster cell size is not a finite number");
  // Rounded down, unlike the part rasters, so a strip narrower than a cell at the far side stays
  // unused; a region smaller than one cell still gets one.
  const double fx = std::max(1.0, std::floor(w / g));
  const double fy = std::max(1.0, std::floor(ht / g));
  // The tables hold (nx + 1) x ny int32 entries, and every sheet of a trial
  // copies them: the bound keeps both the cell count and nx + 1 in range.
  if (!(fx * fy <= static_cast<double>(kMaxSheetCells))) {
    nestFail("the sheet needs more than " + std::to_string(kMaxSheetCells) +
             " raster cells; use a larger cell size");
  }
  sheet.cellSize = g;
  sheet.nx = static_cast<std::int64_t>(fx);
  sheet.ny = static_cast<std::int64_t>(fy);

  ByteGrid grid =
      newByteGrid(sheet.nx, sheet.ny, Vec2{usable.minX + g / 2, usable.minY + g / 2}, g);
  // The region is shrunk by 0.45 of a cell before filling, which holds back cells that would reach
  // well over its edge. The first cell centres lie 0.5 of a cell inside the bounds, just past that
  // margin.
  fillPolygonsInGrid(offsetPolygons(u, -0.45 * g, 0.05, jkMiter, {}), grid, 1, false);
  // The extra entry per row is the end mark nx that buildFreeRunRow starts from.
  const std::size_t stride = static_cast<std::size_t>(sheet.nx + 1);
  sheet.freeRuns.assign(stride * static_cast<std::size_t>(sheet.ny), 0);
  sheet.rowLongestRun.assign(static_cast<std::size_t>(sheet.ny), 0);
  for (std::int64_t r = 0; r < sheet.ny; ++r) {
    buildFreeRunRow(grid, r, sheet.freeRuns.data() + static_cast<std::size_t>(r) * stride,
                    sheet.rowLongestRun[static_cast<std::size_t>(r)]);
  }

  sheet.partAreas.reserve(parts.size());
  for (const PolygonSet& part : parts) {
    double sum = 0;
    // The signed sum subtracts holes, unlike partsByArea: a 10 x 10 part with a 4 x 4 hole counts
    // 84 here. The absolute value covers parts whose rings all run the other way.
    for (const Polyline& ring : part) sum += polygonArea(ring);
    sheet.partAreas.push_back(std::abs(sum));
  }
  sheet.ready = true;
  return sheet;
}

void prepareOrientations(NestSheet& sheet, std::int64_t p) {
  if (p < 0 || p >= static_cast<std::int64_t>(sheet.parts.size())) return;
  std::vector<PartRaster>& list = sheet.orientations[static_cast<std::size_t>(p)];
  // A filled list is the sign that the part is done. If no orientation fits the sheet the list
  // stays empty, and the next call tries again.
  if (!list.empty() || !sheet.ready) return;
  PolygonSet part = transformPolylines(sheet.parts[static_cast<std::size_t>(p)], sheet.frame);
  if (!sheet.settings.allowInside) part = outerRings(part);
  if (part.empty()) return;
  const Rect b = polylinesBounds(part);
  // The centre is taken once, before turning, so all the turns and mirrors share the same pivot.
  const Vec2 c{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
  const double spacing = effectiveSpacing(sheet.settings);
  const std::int64_t n = effectiveRotationSteps(sheet.settings);
  // The offset's tolerance follows the raster: a cell of 1.5 gives 0.3, while cells below 0.1 stay
  // at 0.02.
  const double tolerance = std::max(0.2 * sheet.cellSize, 0.02);
  const auto angle = [n](std::int64_t i) {
    return static_cast<double>(i) * kTurn / static_cast<double>(n);
  };
  // Skipped turns leave no gap, so a list index is not a turn number: if only the turns by 0 and
  // 180 degrees fit out of four, they get indices 0 and 1.
  for (std::int64_t i = 0; i < n; ++i) {
    addOrientation(sheet, part, rotateAbout(angle(i), c), spacing, tolerance, list);
  }
  if (sheet.settings.mirrorParts) {
    // Mirrored rasters follow the plain ones, for at most 2 * n entries.
    for (std::int64_t j = 0; j < n; ++j) {
      addOrientation(sheet, part, mulAffine(rotateAbout(angle(j), c), scaleAbout(-1, 1, c)),
                     spacing, tolerance, list);
    }
  }
}

// Takes a pooled record if there is one and resets each of its fields, as it still holds the nest
// of an earlier trial. The limit maxSheets is not checked here.
std::int64_t acquireSheet(NestSheet& sheet) {
  SheetOccupancy record;
  if (!sheet.sparePool.empty()) {
    record = std::move(sheet.sparePool.back());
    sheet.sparePool.pop_back();
  }
  // assign() keeps the record's storage when it is large enough.
  record.freeRuns.assign(sheet.freeRuns.begin(), sheet.freeRuns.end());
  record.rowLongestRun.assign(sheet.rowLongestRun.begin(), sheet.rowLongestRun.end());
  record.skyline.assign(static_cast<std::size_t>(sheet.nx), 0);
  record.usedRows = 0;
  record.placements.clear();
  // The append may move the whole vector, so references to sheets taken earlier must not be used
  // after this call; indices stay valid.
  sheet.sheetsInUse.push_back(std::move(record));
  return static_cast<std::int64_t>(sheet.sheetsInUse.size()) - 1;
}

// Records are moved with their old contents, and only acquireSheet resets them. Indices and
// placements of the finished trial are gone from sheetsInUse afterwards.
void releaseSheets(NestSheet& sheet) {
  while (!sheet.sheetsInUse.empty()) {
    sheet.sparePool.push_back(std::move(sheet.sheetsInUse.back()));
    sheet.sheetsInUse.pop_back();
  }
}

}  // namespace torlen
