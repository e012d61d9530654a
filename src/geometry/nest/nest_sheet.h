#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

// Nesting options, kept by the application and copied into every job.
struct NestSettings {
  double partSpacing = 8.0;  // gap between parts; negative or NaN acts as 0
  double borderGap = 4.0;    // gap to the sheet's edge; negative or NaN acts as 0
  // Turns of i x 360 / rotationSteps; clamped to 1 .. 360.
  std::int64_t rotationSteps = 4;
  bool mirrorParts = false;
  bool allowInside = true;     // holes of a part stay free for other parts
  std::uint8_t nestFrom = 0;   // 0 bottom left, 1 bottom right, 2 top left, 3 top right
  std::uint8_t direction = 0;  // 0 along X growing in Y, 1 along Y growing in X
  double cellSize = 0.0;       // raster cell; 0 or below chooses it from the sheet
};

// Answers true when the work is to stop; an empty function never stops.
using NestStopFn = std::function<bool()>;

struct RowRun {
  std::int32_t start = 0;   // column
  std::int32_t length = 0;  // cells
};

// One orientation of one part, as runs of occupied cells per row.
struct PartRaster {
  Affine2 transform;  // turn (and mirror) in the nesting frame about the part's centre
  std::int64_t nx = 0;
  std::int64_t ny = 0;
  std::vector<RowRun> runs;
  std::vector<std::int32_t> rowStart;       // ny + 1 entries into runs
  std::vector<std::int32_t> rowLongestRun;  // ny entries
  std::vector<std::int32_t> columnTop;      // nx entries: highest occupied row + 1, 0 when empty
  Vec2 origin;                              // lower-left corner of cell (0, 0) in the nesting frame
};

struct NestPlacement {
  std::int64_t partIndex = 0;
  std::int64_t orientation = 0;
  std::int64_t x = 0;  // sheet cell of the raster's cell (0, 0)
  std::int64_t y = 0;
  Affine2 transform;  // world outline to placed world position
};

// One sheet of a trial.
struct SheetOccupancy {
  std::vector<std::int32_t> freeRuns;
  std::vector<std::int32_t> rowLongestRun;
  std::vector<std::int32_t> skyline;  // nx entries: highest occupied row + 1
  std::int64_t usedRows = 0;
  std::vector<NestPlacement> placements;
};

// The engine state of one search: the prepared sheet raster with its tables,
// the part rasters and the sheets of the current trial.
struct NestSheet {
  std::vector<PolygonSet> parts;  // world coordinates
  NestSettings settings;
  Affine2 frame;  // world to nesting frame
  Affine2 frameInverse;
  // (nx + 1) x ny, row stride nx + 1: for column c the smallest column >= c
  // whose cell is not usable, nx when none; entry nx of each row is nx.
  std::vector<std::int32_t> freeRuns;
  std::vector<std::int32_t> rowLongestRun;
  Rect usable;  // bounds of the usable region in the nesting frame
  double cellSize = 0;
  std::int64_t nx = 0;
  std::int64_t ny = 0;
  double edgeMargin = 0;
  double sheetArea = 0;
  std::vector<double> partAreas;
  std::vector<std::vector<PartRaster>> orientations;  // filled on first use
  std::vector<SheetOccupancy> sheetsInUse;
  std::vector<SheetOccupancy> sparePool;
  std::int64_t maxSheets = 1;
  bool ready = false;
};

// The most cells of a sheet raster (2^22).
inline constexpr std::int64_t kMaxSheetCells = std::int64_t{1} << 22;
// The most orientations per part and mirror side.
inline constexpr std::int64_t kMaxRotationSteps = 360;

NestSettings defaultNestSettings();

// World to nesting frame: the requested corner becomes the lower left and the
// requested direction the frame's X axis.
Affine2 sheetFrame(std::span<const Polyline> sheet, const NestSettings& settings);

// Every point mapped; rings are reversed under a mirroring map so that outer
// rings stay anticlockwise.
PolygonSet transformPolylines(std::span<const Polyline> set, const Affine2& m);

// Prepares the sheet raster. An explicit cellSize that gives more than
// kMaxSheetCells cells raises ValueError "nest: the sheet needs more than
// 4194304 raster cells; use a larger cell size"; a cell size that is not finite
// raises ValueError "nest: the raster cell size is not a finite number".
NestSheet prepareSheet(std::span<const PolygonSet> parts, std::span<const Polyline> sheet,
                       const NestSettings& settings, std::int64_t maxSheets);

// Fills part p's orientation list once.
void prepareOrientations(NestSheet& sheet, std::int64_t p);

// Index of a fresh empty sheet appended to sheetsInUse.
std::int64_t acquireSheet(NestSheet& sheet);
// Moves every sheet in use to the spare pool.
void releaseSheets(NestSheet& sheet);

// partSpacing with a negative or NaN value as 0.
double effectiveSpacing(const NestSettings& settings);
// borderGap with a negative or NaN value as 0.
double effectiveBorderGap(const NestSettings& settings);
// rotationSteps clamped to 1 .. kMaxRotationSteps.
std::int64_t effectiveRotationSteps(const NestSettings& settings);

}  // namespace torlen
